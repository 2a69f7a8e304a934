// The sensitivity, ROI-size and margin rows: each a label with its hint, a slider and the value shown.
import type { ReactNode } from "react";
import { text } from "../../text/catalogue";
import type { ToolTextKey } from "../../text/toolTexts";
import type { Language } from "../../text/language";
import { applyRoiSizeToAll, setRoiSize } from "../actions/roiActions";
import { setMargin, setSensitivity } from "../actions/settingsActions";
import type { PanelModel } from "../useWorkspace";
import { HintBadge } from "../../ui/HintBadge";
import { radiusText } from "./radiusText";
import { ToolButton } from "./ToolButton";

interface SliderRowProps {
  lang: Language;
  label: ToolTextKey;
  hint: ToolTextKey;
  range: { min: number; max: number; step: number };
  value: number;
  shown: string;
  onChange: (value: number) => void;
  children?: ReactNode;
}

function SliderRow({ lang, label, hint, range, value, shown, onChange, children }: SliderRowProps) {
  const name = text("tool", lang, label);
  return (
    <div className="setting-row">
      <span className="view-row__label">{name}</span>
      <HintBadge lang={lang} label={name} hint={text("tool", lang, hint)} />
      <input
        type="range"
        className="setting-row__slider"
        {...range}
        value={value}
        aria-label={name}
        onChange={(event) => onChange(Number(event.currentTarget.value))}
      />
      <span className="view-row__value setting-row__value">{shown}</span>
      {children}
    </div>
  );
}

const ROI_SIZE_RANGE = { min: 5, max: 100, step: 1 };
const MARGIN_RANGE = { min: 0, max: 0.2, step: 0.01 };

export function SettingSliders({ lang, workspace }: { lang: Language; workspace: PanelModel }) {
  const { state, dispatch } = workspace;
  const { detection } = state.config;
  const roiSize = workspace.selectedRoiRadius ?? state.defaultRadius;
  return (
    <div className="setting-rows">
      <SliderRow
        lang={lang}
        label="sensitivity"
        hint="sensitivityHint"
        range={{ min: detection.minSensitivity, max: detection.maxSensitivity, step: detection.sensitivityStep }}
        value={state.sensitivity}
        shown={state.sensitivity.toFixed(2)}
        onChange={(sensitivity) => dispatch(setSensitivity, sensitivity)}
      />
      <SliderRow
        lang={lang}
        label="roiSize"
        hint="roiSizeHint"
        range={ROI_SIZE_RANGE}
        value={roiSize}
        shown={`${radiusText(roiSize)}px`}
        onChange={(radius) => dispatch(setRoiSize, radius)}
      >
        <ToolButton title={text("tool", lang, "applyToAll")} onClick={() => dispatch(applyRoiSizeToAll)}>
          {text("tool", lang, "applyToAll")}
        </ToolButton>
      </SliderRow>
      <SliderRow
        lang={lang}
        label="margin"
        hint="marginHint"
        range={MARGIN_RANGE}
        value={state.margin}
        shown={`${Math.round(state.margin * 100)}%`}
        onChange={(margin) => dispatch(setMargin, margin)}
      />
    </div>
  );
}
