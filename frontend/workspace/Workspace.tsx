// The analysis tool inside the workbench. Its state lives here, above the error boundary, so that
// it survives a failed drawing of the content and a retry.
import { useRef } from "react";
import { ResultsColumn } from "../results/ResultsColumn";
import { ErrorBoundary } from "../shell/ErrorBoundary";
import { text } from "../text/catalogue";
import type { Language } from "../text/language";
import { ImageCanvas, type ImageCanvasHandle } from "./canvas/ImageCanvas";
import { DropZone } from "./intake/DropZone";
import { useImageIntake } from "./intake/useImageIntake";
import { ControlPanel } from "./panel/ControlPanel";
import { usePlacement } from "./placement/usePlacement";
import { useWorkspace } from "./useWorkspace";

export function Workspace({ lang }: { lang: Language }) {
  const workspace = useWorkspace();
  const intake = useImageIntake(workspace);
  const canvas = useRef<ImageCanvasHandle>(null);
  const placement = usePlacement(workspace, canvas, lang);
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
              <ControlPanel lang={lang} workspace={workspace} intake={intake} placement={placement} />
              <ImageCanvas
                ref={canvas}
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
                onGridOriginSet={placement.setGridOrigin}
                onGridEndSet={placement.setGridEnd}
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
