// The record of analysis defaults.
import type { ThresholdMethod } from "../engine-adapter/types";

export interface AnalysisConfig {
  schemaVersion: number;
  configVersion: string;
  detection: {
    defaultSensitivity: number;
    minSensitivity: number;
    maxSensitivity: number;
    sensitivityStep: number;
    defaultThresholdMethod: Exclude<ThresholdMethod, "adaptive">;
  };
  roi: {
    defaultRadiusPx: number;
    maxImageDimensionPx: number;
    defaultMarginFraction: number;
  };
  qc: {
    saturationWarnPercent: number;
    defaultRollingBallRadiusPx: number;
  };
  engine: {
    enabled: boolean;
    coreVersion: number;
  };
}

export const BUILT_IN_ANALYSIS_CONFIG: AnalysisConfig = {
  schemaVersion: 1,
  configVersion: "2026-08-28.2",
  detection: {
    defaultSensitivity: 1,
    minSensitivity: 0.3,
    maxSensitivity: 1,
    sensitivityStep: 0.05,
    defaultThresholdMethod: "otsu",
  },
  roi: {
    defaultRadiusPx: 20,
    maxImageDimensionPx: 4096,
    defaultMarginFraction: 0.05,
  },
  qc: {
    saturationWarnPercent: 5,
    defaultRollingBallRadiusPx: 50,
  },
  engine: {
    enabled: true,
    coreVersion: 1,
  },
};

/** Yields the analysis defaults; the built-in loader yields the built-in record. */
export async function loadAnalysisConfig(): Promise<AnalysisConfig> {
  return BUILT_IN_ANALYSIS_CONFIG;
}
