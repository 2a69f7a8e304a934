// Binds the quantification run to a view: the results of the inputs being drawn.
import { useState } from "react";
import type { RoiResult } from "../engine-adapter/types";
import { createQuantificationRun, type QuantificationInputs } from "./quantificationRun";

/** Runs quantification synchronously while the changed inputs are drawn. */
export function useQuantificationRun(inputs: QuantificationInputs): readonly RoiResult[] {
  const [run] = useState(() => createQuantificationRun());
  return run(inputs);
}
