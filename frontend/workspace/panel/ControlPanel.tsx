// The control panel of the tool column, in screen order above the canvas: the workflow note, the
// toolbar, the crop bar, the sliders, the grid panel, the templates, the advanced settings, the
// image controls and the view controls. The grid panel and the template list are open one at a time.
import { memo, useState } from "react";
import { text } from "../../text/catalogue";
import type { Language } from "../../text/language";
import { ImageControls } from "../intake/ImageControls";
import type { ImageIntake } from "../intake/useImageIntake";
import type { Placement } from "../placement/usePlacement";
import type { RoiTemplate } from "../../model/roi";
import { loadTemplate } from "../actions/placementActions";
import type { PanelModel } from "../useWorkspace";
import { AdvancedSettings } from "./AdvancedSettings";
import { CropBar } from "./CropBar";
import { GridPanel } from "./GridPanel";
import { SettingSliders } from "./SettingSliders";
import { TemplateList } from "./TemplateList";
import { TemplateNotice } from "./TemplateNotice";
import { TemplateRow } from "./TemplateRow";
import { Toolbar } from "./Toolbar";
import { ViewControls } from "./ViewControls";
import "../../style/panel.css";

type OpenPart = "grid" | "templates" | null;

interface ControlPanelProps {
  lang: Language;
  workspace: PanelModel;
  intake: ImageIntake;
  placement: Placement;
  onOpenBatch: () => void;
}

/** Drawn again only when something it shows changes, not on each frame of an ROI drag. */
export const ControlPanel = memo(function ControlPanel({ lang, workspace, intake, placement, onOpenBatch }: ControlPanelProps) {
  const [openPart, setOpenPart] = useState<OpenPart>(null);
  const toggle = (part: Exclude<OpenPart, null>) => setOpenPart((current) => (current === part ? null : part));
  const { state, dispatch } = workspace;
  const load = (template: RoiTemplate) => {
    dispatch(loadTemplate, template);
    setOpenPart(null);
  };
  return (
    <>
      <p className="workflow-note">{text("tool", lang, "roiWorkflowHint")}</p>
      <Toolbar
        lang={lang}
        workspace={workspace}
        intake={intake}
        placement={placement}
        gridPanelOpen={openPart === "grid"}
        onToggleGridPanel={() => toggle("grid")}
        onOpenBatch={onOpenBatch}
      />
      {state.mode === "crop" && <CropBar lang={lang} cropRect={state.cropRect} intake={intake} dispatch={dispatch} />}
      <SettingSliders lang={lang} workspace={workspace} />
      {openPart === "grid" && <GridPanel lang={lang} state={state} dispatch={dispatch} />}
      <TemplateRow lang={lang} placement={placement} listOpen={openPart === "templates"} onToggleList={() => toggle("templates")} />
      {state.templateNotice !== null && <TemplateNotice lang={lang} notice={state.templateNotice} />}
      {openPart === "templates" && (
        <TemplateList lang={lang} templates={state.templates} onLoad={load} onDelete={placement.deleteTemplate} />
      )}
      <AdvancedSettings lang={lang} workspace={workspace} />
      <ImageControls lang={lang} state={state} intake={intake} dispatch={dispatch} />
      <ViewControls lang={lang} state={state} dispatch={dispatch} intake={intake} />
    </>
  );
});
