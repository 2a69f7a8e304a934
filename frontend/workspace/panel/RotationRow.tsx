// The rotation row: the preview angle shown, set by a slider and a number field and applied when
// either is let go, and the quick buttons that apply turns from the applied angle.
import { useState, type KeyboardEvent } from "react";
import { text } from "../../text/catalogue";
import type { Language } from "../../text/language";
import { setPreviewRotation } from "../actions/intakeActions";
import type { ImageIntake } from "../intake/useImageIntake";
import type { Dispatch } from "../workspaceStore";
import type { WorkspaceState } from "../workspaceState";
import { HintBadge } from "../../ui/HintBadge";

const RANGE = { min: -180, max: 180, step: 0.5 };

/** One decimal, halves rounded upwards. */
export function formatAngle(angle: number): string {
  return `${(Math.round(angle * 10) / 10).toFixed(1)}°`;
}

interface RotationRowProps {
  lang: Language;
  state: WorkspaceState;
  intake: ImageIntake;
  dispatch: Dispatch;
}

export function RotationRow({ lang, state, intake, dispatch }: RotationRowProps) {
  // The field's text while the user types in it; the preview angle otherwise.
  const [typed, setTyped] = useState<string | null>(null);
  const { previewRotation: preview, appliedRotation: applied, rotating } = state;
  const label = text("tool", lang, "rotation");
  const applySlider = (value: string) => void intake.applyRotation(Number(value));

  const onFieldKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "ArrowUp" || event.key === "ArrowDown") {
      event.preventDefault();
      setTyped(null);
      dispatch(setPreviewRotation, preview + (event.key === "ArrowUp" ? RANGE.step : -RANGE.step));
    } else if (event.key === "Enter") {
      event.preventDefault();
      event.currentTarget.blur();
    }
  };

  return (
    <div className="view-row rotation-row">
      <span className="view-row__label">{label}</span>
      <HintBadge lang={lang} label={label} hint={text("tool", lang, "rotationParamHint")} />
      <span className="view-row__value">{formatAngle(preview)}</span>
      <input
        type="range"
        {...RANGE}
        value={preview}
        disabled={rotating}
        aria-label={label}
        onChange={(event) => dispatch(setPreviewRotation, Number(event.currentTarget.value))}
        onPointerUp={(event) => applySlider(event.currentTarget.value)}
        onTouchEnd={(event) => applySlider(event.currentTarget.value)}
        onKeyUp={(event) => applySlider(event.currentTarget.value)}
      />
      <input
        type="number"
        className="rotation-row__field"
        {...RANGE}
        value={typed ?? String(preview)}
        disabled={rotating}
        aria-label={label}
        onChange={(event) => {
          setTyped(event.currentTarget.value);
          const angle = event.currentTarget.valueAsNumber;
          if (Number.isFinite(angle)) dispatch(setPreviewRotation, angle);
        }}
        onKeyDown={onFieldKeyDown}
        onBlur={() => {
          setTyped(null);
          void intake.applyRotation(preview);
        }}
      />
      <button type="button" className="tool-btn" disabled={rotating} onClick={() => void intake.applyRotation(applied - 90)}>
        {text("tool", lang, "rotateLeft")}
      </button>
      <button type="button" className="tool-btn" disabled={rotating} onClick={() => void intake.applyRotation(applied + 90)}>
        {text("tool", lang, "rotateRight")}
      </button>
      <button type="button" className="tool-btn" disabled={rotating} onClick={() => void intake.applyRotation(applied + 180)}>
        {text("tool", lang, "rotate180")}
      </button>
      <button type="button" className="tool-btn" disabled={rotating || applied === 0} onClick={() => void intake.applyRotation(0)}>
        {text("tool", lang, "rotateReset")}
      </button>
    </div>
  );
}
