// The crop bar shown in crop mode: Confirm Crop once the rectangle is large enough, Cancel, and the
// rectangle's size.
import { text } from "../../text/catalogue";
import type { Language } from "../../text/language";
import { endCrop } from "../actions/intakeActions";
import { MIN_CROP_SIDE, type ImageIntake } from "../intake/useImageIntake";
import type { Dispatch } from "../workspaceStore";
import type { CropRect } from "../workspaceState";

interface CropBarProps {
  lang: Language;
  cropRect: CropRect | null;
  intake: ImageIntake;
  dispatch: Dispatch;
}

export function CropBar({ lang, cropRect, intake, dispatch }: CropBarProps) {
  const large = cropRect !== null && cropRect.w > MIN_CROP_SIDE && cropRect.h > MIN_CROP_SIDE;
  return (
    <div className="crop-bar">
      <button type="button" className="tool-btn tool-btn--primary" disabled={!large} onClick={() => void intake.confirmCrop()}>
        {text("tool", lang, "cropConfirm")}
      </button>
      <button type="button" className="tool-btn" onClick={() => dispatch(endCrop)}>
        {text("tool", lang, "cropCancel")}
      </button>
      {large && <span className="crop-bar__size">{`${Math.round(cropRect.w)}×${Math.round(cropRect.h)} px`}</span>}
    </div>
  );
}
