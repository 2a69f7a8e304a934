// The advanced settings behind their toggle: background method with the rolling-ball radius,
// threshold method and quantification mode.
import { useState, type ReactNode } from "react";
import type { BackgroundMethod, QuantMode } from "../../engine-adapter/types";
import { text } from "../../text/catalogue";
import type { ToolTextKey } from "../../text/toolTexts";
import type { Language } from "../../text/language";
import {
  automaticRollingBallRadiusOn,
  chooseBackgroundMethod,
  chooseQuantMode,
  chooseThresholdMethod,
  toggleAdvancedSettings,
  typeRollingBallRadius,
} from "../actions/settingsActions";
import type { PanelModel } from "../useWorkspace";
import { MAX_ROLLING_BALL_RADIUS, MIN_ROLLING_BALL_RADIUS, type GlobalThresholdMethod } from "../workspaceState";
import { HintBadge } from "../../ui/HintBadge";
import { ToolButton } from "./ToolButton";

const BACKGROUND_OPTIONS: { value: BackgroundMethod; label: ToolTextKey }[] = [
  { value: "annular", label: "annularRing" },
  { value: "rolling-ball", label: "rollingBall" },
];

const THRESHOLD_OPTIONS: { value: GlobalThresholdMethod; label: string }[] = [
  { value: "otsu", label: "Otsu" },
  { value: "triangle", label: "Triangle" },
  { value: "li", label: "Li" },
  { value: "isodata", label: "Isodata" },
];

const QUANT_MODE_OPTIONS: { value: QuantMode; label: ToolTextKey }[] = [
  { value: "grayscale", label: "grayscale" },
  { value: "od", label: "opticalDensity" },
];

function SettingRow({ lang, label, hint, children }: { lang: Language; label: ToolTextKey; hint: ToolTextKey; children: ReactNode }) {
  const name = text("tool", lang, label);
  return (
    <div className="advanced-settings__row">
      <span className="view-row__label">{name}</span>
      <HintBadge lang={lang} label={name} hint={text("tool", lang, hint)} />
      {children}
    </div>
  );
}

/** The radius field, the Auto 3× button and their hint, shown with the rolling ball. */
function RollingBallRadius({ lang, workspace }: { lang: Language; workspace: PanelModel }) {
  const { state, dispatch } = workspace;
  // While the field holds text below the smallest radius (a number still being typed, or nothing)
  // it shows that text rather than the radius it gives.
  const [typed, setTyped] = useState<string | null>(null);
  const incomplete = typed !== null && !(Number(typed) >= MIN_ROLLING_BALL_RADIUS - 0.5);
  const label = text("tool", lang, "rollingBallRadius");
  return (
    <>
      <input
        type="number"
        className="panel-field advanced-settings__radius"
        min={MIN_ROLLING_BALL_RADIUS}
        max={MAX_ROLLING_BALL_RADIUS}
        value={incomplete ? typed : workspace.rollingBallRadius}
        aria-label={label}
        onChange={(event) => {
          const entered = event.currentTarget.value;
          setTyped(entered);
          dispatch(typeRollingBallRadius, entered);
        }}
        onBlur={() => setTyped(null)}
      />
      <ToolButton
        marked={state.rollingBallRadiusAuto}
        title={text("tool", lang, "rollingBallRadiusAutoHint")}
        onClick={() => dispatch(automaticRollingBallRadiusOn)}
      >
        {text("tool", lang, "rollingBallRadiusAuto")}
      </ToolButton>
      <HintBadge lang={lang} label={label} hint={text("tool", lang, "rollingBallRadiusHint")} />
    </>
  );
}

export function AdvancedSettings({ lang, workspace }: { lang: Language; workspace: PanelModel }) {
  const { state, dispatch } = workspace;
  const open = state.advancedOpen;
  return (
    <div className="advanced-settings">
      <button
        type="button"
        className="advanced-settings__toggle"
        aria-expanded={open}
        onClick={() => dispatch(toggleAdvancedSettings)}
      >
        {`⚙️ ${text("tool", lang, "advanced")} ${open ? "▾" : "▸"}`}
      </button>
      {open && (
        <div className="advanced-settings__body">
          <SettingRow lang={lang} label="backgroundMethod" hint="backgroundMethodHint">
            {BACKGROUND_OPTIONS.map(({ value, label }) => (
              <ToolButton key={value} marked={state.backgroundMethod === value} onClick={() => dispatch(chooseBackgroundMethod, value)}>
                {text("tool", lang, label)}
              </ToolButton>
            ))}
            {state.backgroundMethod === "rolling-ball" && <RollingBallRadius lang={lang} workspace={workspace} />}
          </SettingRow>
          <SettingRow lang={lang} label="thresholdMethod" hint="thresholdMethodHint">
            {THRESHOLD_OPTIONS.map(({ value, label }) => (
              <ToolButton key={value} marked={state.thresholdMethod === value} onClick={() => dispatch(chooseThresholdMethod, value)}>
                {label}
              </ToolButton>
            ))}
          </SettingRow>
          <SettingRow lang={lang} label="quantMode" hint="quantModeHint">
            {QUANT_MODE_OPTIONS.map(({ value, label }) => (
              <ToolButton key={value} marked={state.quantMode === value} onClick={() => dispatch(chooseQuantMode, value)}>
                {text("tool", lang, label)}
              </ToolButton>
            ))}
          </SettingRow>
        </div>
      )}
    </div>
  );
}
