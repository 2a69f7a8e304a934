// A panel button: marked (pressed) while its tool or option is the current one.
import type { ReactNode } from "react";

interface ToolButtonProps {
  marked?: boolean;
  disabled?: boolean;
  title?: string;
  className?: string;
  onClick?: () => void;
  children: ReactNode;
}

export function ToolButton({ marked, disabled = false, title, className, onClick, children }: ToolButtonProps) {
  const classes = ["tool-btn", className, marked ? "is-active" : null].filter(Boolean).join(" ");
  return (
    <button type="button" className={classes} aria-pressed={marked} disabled={disabled} title={title} onClick={onClick}>
      {children}
    </button>
  );
}
