import { describe, expect, it } from "vitest";
import { decodeDetections, decodeRoiResults } from "./records";

function resultRecord(fields: { id: number; type: number; saturated: number; od: number; mean: number }): Uint8Array {
  const bytes = new Uint8Array(56);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, fields.id, true);
  view.setUint32(4, fields.type, true);
  view.setFloat32(8, fields.mean, true);
  view.setUint8(28, fields.saturated);
  view.setFloat32(44, fields.od, true);
  return bytes;
}

function resultBuffer(records: Uint8Array[]): Uint8Array {
  const bytes = new Uint8Array(4 + 56 * records.length);
  new DataView(bytes.buffer).setUint32(0, records.length, true);
  records.forEach((record, k) => bytes.set(record, 4 + 56 * k));
  return bytes;
}

describe("result decoding", () => {
  it.each([0, 1, 3])("decodes a buffer shorter than 4 bytes (%i) to an empty list", (length) => {
    expect(decodeDetections(new Uint8Array(length))).toEqual([]);
    expect(decodeRoiResults(new Uint8Array(length))).toEqual([]);
  });

  it("decodes detection records in order, widening the single-precision fields", () => {
    const bytes = new Uint8Array(4 + 32);
    const view = new DataView(bytes.buffer);
    view.setUint32(0, 2, true);
    [[1, 10.5, 20.25, 0.1], [2, 3, 4, 5]].forEach(([id, cx, cy, radius], k) => {
      view.setUint32(4 + 16 * k, id!, true);
      view.setFloat32(8 + 16 * k, cx!, true);
      view.setFloat32(12 + 16 * k, cy!, true);
      view.setFloat32(16 + 16 * k, radius!, true);
    });
    expect(decodeDetections(bytes)).toEqual([
      { id: 1, cx: 10.5, cy: 20.25, radius: Math.fround(0.1) },
      { id: 2, cx: 3, cy: 4, radius: 5 },
    ]);
  });

  it("maps the type code, the saturation byte and a NaN optical density", () => {
    const results = decodeRoiResults(
      resultBuffer([
        resultRecord({ id: 3, type: 0, saturated: 0, od: NaN, mean: 12.5 }),
        resultRecord({ id: 8, type: 2, saturated: 7, od: 0, mean: 255 }),
      ]),
    );
    expect(results.map(({ id, type, saturated, od, mean }) => ({ id, type, saturated, od, mean }))).toEqual([
      { id: 3, type: "sample", saturated: false, od: null, mean: 12.5 },
      { id: 8, type: "standard", saturated: true, od: 0, mean: 255 },
    ]);
  });
});
