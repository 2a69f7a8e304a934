// A small round "!" button whose tooltip holds a control's hint. The tooltip shows while the
// button is hovered or has the keyboard focus; it is the button's accessible description either way.
import { useId, useState, type CSSProperties } from "react";

export type HintPlacement = "above" | "below";

interface HintBadgeProps {
  /** The label of the control the hint explains. */
  label: string;
  hint: string;
  /** The word after the label in the badge's accessible name. */
  hintLabel?: string;
  placement?: HintPlacement;
}

const TOOLTIP_GAP_PX = 6;
// Half the tooltip's largest width plus a margin, so that a centred tooltip stays in the window.
const TOOLTIP_HALF_WIDTH_PX = 150;

/**
 * The tooltip is placed in window coordinates, so that no scrolling container around the badge
 * (such as the sideways-scrolling results table) cuts it off.
 */
function tooltipPosition(badge: DOMRect, placement: HintPlacement): CSSProperties {
  const centre = badge.left + badge.width / 2;
  const left = Math.min(Math.max(centre, TOOLTIP_HALF_WIDTH_PX), window.innerWidth - TOOLTIP_HALF_WIDTH_PX);
  return placement === "above"
    ? { left, top: badge.top - TOOLTIP_GAP_PX, transform: "translate(-50%, -100%)" }
    : { left, top: badge.bottom + TOOLTIP_GAP_PX, transform: "translateX(-50%)" };
}

type OpenReason = "hover" | "focus";

export function HintBadge({ label, hint, hintLabel = "說明", placement = "below" }: HintBadgeProps) {
  const tooltipId = useId();
  const [openFor, setOpenFor] = useState<ReadonlySet<OpenReason>>(new Set());
  const [position, setPosition] = useState<CSSProperties>({});
  const show = (reason: OpenReason, badge: HTMLElement) => {
    setPosition(tooltipPosition(badge.getBoundingClientRect(), placement));
    setOpenFor((reasons) => new Set(reasons).add(reason));
  };
  const hide = (reason: OpenReason) =>
    setOpenFor((reasons) => new Set([...reasons].filter((open) => open !== reason)));
  return (
    <span className="hint">
      <button
        type="button"
        className="hint-badge"
        aria-label={`${label} ${hintLabel}`}
        aria-describedby={tooltipId}
        onMouseEnter={(event) => show("hover", event.currentTarget)}
        onMouseLeave={() => hide("hover")}
        onFocus={(event) => event.currentTarget.matches(":focus-visible") && show("focus", event.currentTarget)}
        onBlur={() => hide("focus")}
      >
        !
      </button>
      <span
        id={tooltipId}
        role="tooltip"
        className={`hint-tooltip hint-tooltip--${placement}`}
        hidden={openFor.size === 0}
        style={position}
      >
        {hint}
      </span>
    </span>
  );
}
