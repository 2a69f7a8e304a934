import { strToU8, unzipSync, zipSync } from "fflate";
import { describe, expect, it } from "vitest";
import { ANALYSIS_FORMAT, ANALYSIS_FORMAT_VERSION, type AnalysisDocument } from "./analysisDocument";
import { imageEntryName, readAnalysisFile, sha256Hex, writeAnalysisFile, type AnalysisContents, type FileRefusal } from "./analysisFile";
import { settingsText } from "./settingsText";

const IMAGE = Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 1, 2, 3, 4, 5]);

async function contents(): Promise<AnalysisContents> {
  const sha256 = await sha256Hex(IMAGE);
  const file = imageEntryName(sha256, "blot 3.PNG", "image/png");
  const document: AnalysisDocument = {
    format: ANALYSIS_FORMAT,
    formatVersion: ANALYSIS_FORMAT_VERSION,
    application: { name: "Maculon", version: "0.2.0" },
    engine: { interfaceVersion: 1 },
    savedAt: "2026-12-15T13:05:00.000Z",
    images: [
      {
        name: "blot 3.PNG",
        file,
        sha256,
        byteLength: IMAGE.length,
        mediaType: "image/png",
        geometry: [{ rotate: 12.5 }, { crop: { x: 10, y: 20.5, w: 90, h: 70 } }],
        settings: {
          polarity: "light-on-dark",
          thresholdMethod: "li",
          sensitivity: 0.85,
          enhanceFaint: false,
          margin: 0.1,
          defaultRadius: 14,
          backgroundMethod: "rolling-ball",
          rollingBallRadius: 42,
          rollingBallRadiusAuto: false,
          quantMode: "od",
        },
        rois: [
          { id: 1, cx: 30.25, cy: 40, radius: 12, type: "standard", label: "A1", concentration: 2.5 },
          { id: 4, cx: 60, cy: 40, radius: 12.5, type: "sample", group: "treated" },
        ],
        resultsCsv: "ROI,Label,Type\n1,A1,standard\n4,,sample",
        assay: { unit: "ng", curveModel: "four-parameter-logistic", cvLimitPercent: 15, controlGroup: "treated" },
      },
    ],
  };
  return { document, settingsText: settingsText(document), images: new Map([[file, IMAGE]]) };
}

/** The written file with its entries changed by `edit`. */
function rezipped(bytes: Uint8Array, edit: (entries: Record<string, Uint8Array>) => void): Uint8Array {
  const entries = unzipSync(bytes);
  edit(entries);
  return zipSync(entries);
}

function withDocument(bytes: Uint8Array, edit: (document: Record<string, unknown>) => void): Uint8Array {
  return rezipped(bytes, (entries) => {
    const document = JSON.parse(new TextDecoder().decode(entries["analysis.json"]));
    edit(document);
    entries["analysis.json"] = strToU8(JSON.stringify(document));
  });
}

describe("analysis files", () => {
  it("read back exactly what was written: document, settings text and the image's bytes", async () => {
    const written = await contents();
    const bytes = writeAnalysisFile(written);
    const entries = unzipSync(bytes);
    expect(Object.keys(entries)).toEqual(["analysis.json", "settings.txt", written.document.images[0]!.file]);
    expect(written.document.images[0]!.file).toMatch(/^images\/[0-9a-f]{64}\.png$/);
    const read = await readAnalysisFile(bytes);
    expect(read).toEqual({ ok: true, contents: written });
  });

  it("ignore members they do not know, so later optional additions keep the version", async () => {
    const bytes = withDocument(writeAnalysisFile(await contents()), (document) => {
      document["groups"] = [{ name: "control" }];
      (document["images"] as Record<string, unknown>[])[0]!["concentrations"] = [1, 2];
    });
    const read = await readAnalysisFile(bytes);
    expect(read.ok && read.contents.document.images[0]!.rois).toEqual((await contents()).document.images[0]!.rois);
  });

  it("read back a batch: the layout applied to every image, the polarity chosen for all and each image's layout offset", async () => {
    const written = await contents();
    const [image] = written.document.images;
    written.document.batch = { layout: [{ id: 1, cx: 30, cy: 40, radius: 12, type: "standard", label: "A1" }], polarity: null };
    written.document.images = [{ ...image!, layoutOffset: { dx: 0.25, dy: -3 } }, { ...image!, name: "blot 4.PNG" }];
    expect(await readAnalysisFile(writeAnalysisFile(written))).toEqual({ ok: true, contents: written });
  });

  it.each<[string, (bytes: Uint8Array) => Uint8Array, FileRefusal]>([
    ["a PNG given as an analysis", () => IMAGE, "foreign"],
    ["an empty file", () => new Uint8Array(), "foreign"],
    ["a ZIP without the document", (bytes) => rezipped(bytes, (entries) => delete entries["analysis.json"]), "foreign"],
    ["another program's JSON", (bytes) => withDocument(bytes, (document) => (document["format"] = "other-tool")), "foreign"],
    ["a newer format version", (bytes) => withDocument(bytes, (document) => (document["formatVersion"] = ANALYSIS_FORMAT_VERSION + 1)), "newer"],
    ["a file cut short", (bytes) => bytes.subarray(0, bytes.length - 40), "damaged"],
    ["a document that is not JSON", (bytes) => rezipped(bytes, (entries) => (entries["analysis.json"] = strToU8("{\"format\":"))), "damaged"],
    ["a document that is not UTF-8", (bytes) => rezipped(bytes, (entries) => (entries["analysis.json"] = Uint8Array.from([0xff, 0xfe]))), "damaged"],
    ["a document without ROIs", (bytes) => withDocument(bytes, (document) => delete (document["images"] as Record<string, unknown>[])[0]!["rois"]), "damaged"],
    ["an unknown polarity", (bytes) => withDocument(bytes, (document) => (((document["images"] as Record<string, Record<string, unknown>>[])[0]!["settings"]!)["polarity"] = "bright")), "damaged"],
    ["an ROI with a radius that is not a number", (bytes) => withDocument(bytes, (document) => (((document["images"] as Record<string, Record<string, unknown>[]>[])[0]!["rois"]![0]!)["radius"] = "12")), "damaged"],
    ["a standard's amount below zero", (bytes) => withDocument(bytes, (document) => (((document["images"] as Record<string, Record<string, unknown>[]>[])[0]!["rois"]![0]!)["concentration"] = -1)), "damaged"],
    ["a replicate group without a name", (bytes) => withDocument(bytes, (document) => (((document["images"] as Record<string, Record<string, unknown>[]>[])[0]!["rois"]![1]!)["group"] = "")), "damaged"],
    ["a geometry step of neither kind", (bytes) => withDocument(bytes, (document) => ((document["images"] as Record<string, unknown>[])[0]!["geometry"] = [{ flip: true }])), "damaged"],
    ["a batch without its layout", (bytes) => withDocument(bytes, (document) => (document["batch"] = { polarity: null })), "damaged"],
    ["a batch of an unknown polarity", (bytes) => withDocument(bytes, (document) => (document["batch"] = { layout: [], polarity: "bright" })), "damaged"],
    ["a layout offset that is not a number", (bytes) => withDocument(bytes, (document) => ((document["images"] as Record<string, unknown>[])[0]!["layoutOffset"] = { dx: "1", dy: 0 })), "damaged"],
    ["the image entry missing", (bytes) => rezipped(bytes, (entries) => { for (const name of Object.keys(entries)) if (name.startsWith("images/")) delete entries[name]; }), "missing-image"],
    ["one byte of the image changed", (bytes) => rezipped(bytes, (entries) => { for (const name of Object.keys(entries)) if (name.startsWith("images/")) entries[name]![5] ^= 1; }), "hash-mismatch"],
    ["the image cut short", (bytes) => rezipped(bytes, (entries) => { for (const name of Object.keys(entries)) if (name.startsWith("images/")) entries[name] = entries[name]!.subarray(1); }), "hash-mismatch"],
  ])("refuse %s", async (_, damage, refusal) => {
    expect(await readAnalysisFile(damage(writeAnalysisFile(await contents())))).toEqual({ ok: false, refusal });
  });

  it("name an image entry by hash and the name's extension, else the media type's", () => {
    expect(imageEntryName("ab", "blot.TIF", "image/tiff")).toBe("images/ab.tif");
    expect(imageEntryName("ab", "scan", "image/jpeg")).toBe("images/ab.jpeg");
    expect(imageEntryName("ab", "scan", "")).toBe("images/ab.bin");
  });

  it("hash with SHA-256 in lower-case hex", async () => {
    expect(await sha256Hex(strToU8("abc"))).toBe("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  });

  it("write the settings as Name: value lines, the image's actions spelled out", async () => {
    const text = (await contents()).settingsText;
    expect(text.split("\n")).toEqual(
      expect.arrayContaining([
        "Application: Maculon 0.2.0",
        "Image: blot 3.PNG",
        "Date: 2026-12-15T13:05:00.000Z",
        "Background method: rolling-ball",
        "Rolling-ball radius: 42 px",
        "Polarity: light-on-dark",
        "Quantification mode: od",
        "Threshold method: li",
        "Rotation and crop: rotate 12.5°; crop x 10, y 20.5, 90 × 70 px",
        "ROIs: 2",
      ]),
    );
    expect(text.split("\n").every((line) => line === "" || /^[A-Z][A-Za-z0-9 -]*: \S/.test(line))).toBe(true);
  });
});
