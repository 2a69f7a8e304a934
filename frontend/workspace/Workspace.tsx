// The analysis tool inside the workbench. Its state is given from above the error boundary, so that
// it survives a failed drawing of the content and a retry.
import { useCallback, useMemo, type ReactNode } from "react";
import type { AssayEdits } from "../results/assay/assayEdits";
import { ResultsColumn } from "../results/ResultsColumn";
import { text } from "../text/catalogue";
import type { Language } from "../text/language";
import { ErrorBoundary } from "../ui/ErrorBoundary";
import { groupRois, setAssaySettings, setConcentration, ungroupRois } from "./actions/assayActions";
import { setCropRect } from "./actions/intakeActions";
import { moveGuideLines, setGridEnd, setGridOrigin } from "./actions/placementActions";
import { commitRois, previewRois } from "./actions/roiActions";
import { selectRoi } from "./actions/settingsActions";
import { ImageCanvas } from "./canvas/ImageCanvas";
import { DropZone } from "./intake/DropZone";
import { useImageIntake } from "./intake/useImageIntake";
import { ControlPanel } from "./panel/ControlPanel";
import { usePlacement } from "./placement/usePlacement";
import { quantificationInputs, usePanelModel, type WorkspaceModel } from "./useWorkspace";
import type { WorkspaceSnapshot } from "./workspaceStore";

interface WorkspaceProps {
  lang: Language;
  workspace: WorkspaceModel;
  /** Hidden, not ended, while batch mode is shown: the work in it stays. */
  hidden: boolean;
  /** Batch mode opens with the workspace as it stands. */
  onOpenBatch: (workspace: WorkspaceSnapshot) => void;
  /** Shown above the tool, outside its error boundary (the analysis files' controls). */
  children?: ReactNode;
}

export function Workspace({ lang, workspace, hidden, onOpenBatch, children }: WorkspaceProps) {
  const panel = usePanelModel(workspace);
  const intake = useImageIntake(panel);
  const placement = usePlacement(panel, lang);
  const { state, rois, dispatch, latest } = workspace;
  const onSelectRoi = useCallback((id: number | null) => dispatch(selectRoi, id), [dispatch]);
  const openBatch = useCallback(() => onOpenBatch(latest()), [onOpenBatch, latest]);
  const assayEdits = useMemo<AssayEdits>(
    () => ({
      settings: (change) => dispatch(setAssaySettings, change),
      concentration: (id, value) => dispatch(setConcentration, id, value),
      group: (choices) => dispatch(groupRois, choices),
      ungroup: (ids) => dispatch(ungroupRois, ids),
    }),
    [dispatch],
  );
  return (
    <section className="workspace" data-engine-status={state.engineStatus} hidden={hidden}>
      {children}
      <ErrorBoundary lang={lang}>
        {state.imageData === null ? (
          <div className="upload-area">
            <DropZone lang={lang} onFile={(file) => void intake.openFile(file)} refusal={intake.refusal} />
          </div>
        ) : (
          <div className="workspace-columns">
            <div className="tool-column">
              <ControlPanel
                lang={lang}
                workspace={panel}
                intake={intake}
                placement={placement}
                onOpenBatch={openBatch}
              />
              <ImageCanvas
                imageData={state.imageData}
                rois={rois}
                mode={state.mode}
                selectedRoiId={state.selectedRoiId}
                defaultRadius={state.defaultRadius}
                margin={state.margin}
                gridConfig={state.gridConfig}
                guideLines={state.guideLines}
                cropRect={state.cropRect}
                lang={lang}
                viewZoom={state.viewZoom}
                viewContrast={state.viewContrast}
                viewBrightness={state.viewBrightness}
                previewRotationDeg={state.previewRotation - state.appliedRotation}
                onRoisPreview={(list) => dispatch(previewRois, list)}
                onRoisCommit={(list) => dispatch(commitRois, list)}
                onSelectRoi={onSelectRoi}
                onGridOriginSet={(x, y) => dispatch(setGridOrigin, x, y)}
                onGridEndSet={(x, y) => dispatch(setGridEnd, x, y)}
                onGuideLinesChange={(guideLines) => dispatch(moveGuideLines, guideLines)}
                onCropRectChange={(cropRect) => dispatch(setCropRect, cropRect)}
              />
              {rois.length > 0 && <p className="roi-count">{`${rois.length} ${text("tool", lang, "roiCount")}`}</p>}
            </div>
            <ResultsColumn
              lang={lang}
              inputs={quantificationInputs(workspace)}
              onSelectRoi={onSelectRoi}
              assay={{ settings: state.assay, edits: assayEdits }}
            />
          </div>
        )}
      </ErrorBoundary>
    </section>
  );
}
