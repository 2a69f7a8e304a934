// What the assay section may change, handed in by the workspace.
import type { AssaySettings } from "../../model/assay";

export interface AssayEdits {
  settings(change: Partial<AssaySettings>): void;
  /** A standard's known amount; undefined takes it away. */
  concentration(id: number, value: number | undefined): void;
  /** Forms the groups, all in one step. */
  group(choices: ReadonlyArray<{ name: string; ids: readonly number[] }>): void;
  ungroup(ids: readonly number[]): void;
}
