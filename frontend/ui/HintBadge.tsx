// A small round "!" button whose tooltip holds a control's hint, shown while the button is hovered
// or focused. Its accessible name is the control's label and the word for description.
import { useId, useState } from "react";
import { text } from "../text/catalogue";
import type { Language } from "../text/language";

export function HintBadge({ lang, label, hint }: { lang: Language; label: string; hint: string }) {
  const tooltipId = useId();
  const [shown, setShown] = useState(false);
  const show = () => setShown(true);
  const hide = () => setShown(false);
  return (
    <span className="hint-badge">
      <button
        type="button"
        className="hint-badge__button"
        aria-label={`${label} ${text("tool", lang, "hintLabel")}`}
        aria-describedby={tooltipId}
        onMouseEnter={show}
        onMouseLeave={hide}
        onFocus={show}
        onBlur={hide}
      >
        !
      </button>
      <span id={tooltipId} role="tooltip" className="hint-badge__tooltip" hidden={!shown}>
        {hint}
      </span>
    </span>
  );
}
