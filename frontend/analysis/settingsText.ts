// The settings of an analysis as a readable block, one "Name: value" per line: written as
// settings.txt inside the analysis file, beside the annotated image, and (in part) on it as its legend.
import type { AnalysisDocument, ImageRecord } from "./analysisDocument";
import type { GeometryStep } from "../workspace/intake/imageOrigin";

function geometryText(geometry: readonly GeometryStep[]): string {
  if (geometry.length === 0) return "none";
  return geometry
    .map((step) =>
      "rotate" in step
        ? `rotate ${step.rotate}°`
        : `crop x ${step.crop.x}, y ${step.crop.y}, ${step.crop.w} × ${step.crop.h} px`,
    )
    .join("; ");
}

/** The lines that say what the numbers of one image depend on. */
export function imageSettingsLines(image: ImageRecord, savedAt: string): string[] {
  const { settings } = image;
  return [
    `Image: ${image.name}`,
    `Date: ${savedAt}`,
    `Background method: ${settings.backgroundMethod}`,
    `Rolling-ball radius: ${settings.rollingBallRadius} px${settings.rollingBallRadiusAuto ? " (automatic)" : ""}`,
    `Polarity: ${settings.polarity}`,
    `Quantification mode: ${settings.quantMode}`,
    `Threshold method: ${settings.thresholdMethod}`,
    `Sensitivity: ${settings.sensitivity}`,
    `Enhance faint dots: ${settings.enhanceFaint ? "yes" : "no"}`,
    `Margin: ${settings.margin}`,
    `Default ROI radius: ${settings.defaultRadius} px`,
    `Rotation and crop: ${geometryText(image.geometry)}`,
    `ROIs: ${image.rois.length}`,
  ];
}

/** The whole block: the application, then each image's settings with its file's hash, blocks separated by a blank line. */
export function settingsText(document: AnalysisDocument): string {
  const head = [
    `Application: ${document.application.name} ${document.application.version}`,
    `Engine interface: ${document.engine.interfaceVersion}`,
    `Analysis format: ${document.format} ${document.formatVersion}`,
  ];
  const images = document.images.map((image) =>
    [...imageSettingsLines(image, document.savedAt), `Image SHA-256: ${image.sha256}`].join("\n"),
  );
  return `${[head.join("\n"), ...images].join("\n\n")}\n`;
}
