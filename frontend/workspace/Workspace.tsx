// The analysis tool inside the workbench. Its state lives here, above the error boundary, so that
// it survives a failed drawing of the content and a retry.
import { ResultsColumn } from "../results/ResultsColumn";
import { ErrorBoundary } from "../shell/ErrorBoundary";
import { text } from "../text/catalogue";
import type { Language } from "../text/language";
import { ImageCanvas } from "./canvas/ImageCanvas";
import { DropZone } from "./intake/DropZone";
import { ImageControls } from "./intake/ImageControls";
import { useImageIntake } from "./intake/useImageIntake";
import { CropBar } from "./panel/CropBar";
import { Toolbar } from "./panel/Toolbar";
import { ViewControls } from "./panel/ViewControls";
import { useWorkspace } from "./useWorkspace";

export function Workspace({ lang }: { lang: Language }) {
  const workspace = useWorkspace();
  const intake = useImageIntake(workspace);
  const { state, setState, rois } = workspace;
  return (
    <section className="workspace" data-engine-status={workspace.state.engineStatus}>
      <ErrorBoundary lang={lang}>
        {state.imageData === null ? (
          <div className="upload-area">
            <DropZone lang={lang} onFile={(file) => void intake.openFile(file)} />
          </div>
        ) : (
          <div className="workspace-columns">
            <div className="tool-column">
              <Toolbar lang={lang} workspace={workspace} intake={intake} />
              {state.mode === "crop" && <CropBar lang={lang} cropRect={state.cropRect} intake={intake} />}
              <ImageControls lang={lang} state={state} intake={intake} />
              <ViewControls lang={lang} state={state} setState={setState} intake={intake} />
              <ImageCanvas
                imageData={state.imageData}
                rois={rois.value}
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
                onRoisChange={rois.setTransient}
                onDragEnd={rois.set}
                onSelectRoi={(id) => setState((current) => ({ ...current, selectedRoiId: id }))}
                onGridOriginSet={(x, y) =>
                  setState((current) => ({
                    ...current,
                    gridConfig: { ...current.gridConfig, originX: x, originY: y, endX: null, endY: null },
                    mode: "grid-end",
                  }))
                }
                onGridEndSet={(x, y) =>
                  setState((current) => ({
                    ...current,
                    gridConfig: { ...current.gridConfig, endX: x, endY: y },
                    guideLines: null,
                    mode: "select",
                  }))
                }
                onGuideLinesChange={(guideLines) => setState((current) => ({ ...current, guideLines }))}
                onCropRectChange={(cropRect) => setState((current) => ({ ...current, cropRect }))}
              />
              {rois.value.length > 0 && (
                <p className="roi-count">{`${rois.value.length} ${text("tool", lang, "roiCount")}`}</p>
              )}
            </div>
            <ResultsColumn lang={lang} workspace={workspace} />
          </div>
        )}
      </ErrorBoundary>
    </section>
  );
}
