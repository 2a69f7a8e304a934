// @ts-check
// Serves the production build as the desktop host does: from a fixed table of assets, falling back
// to the page document for unknown paths, with the host's content security policy on documents.
import { createHash } from "node:crypto";
import { readdirSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { join, relative, resolve, sep } from "node:path";

export const distDirectory = resolve(import.meta.dirname, "../../dist");

/** Placeholder origins for the update feed and its download hosts. */
const UPDATE_ORIGINS = [
  "https://updates.maculon.invalid",
  "https://downloads.maculon.invalid",
  "https://objects.maculon.invalid",
];

/** @type {Record<string, string>} */
const CONTENT_TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".wasm": "application/wasm",
};

/** @param {string} directory @returns {string[]} */
function filesUnder(directory) {
  return readdirSync(directory, { withFileTypes: true }).flatMap((entry) =>
    entry.isDirectory() ? filesUnder(join(directory, entry.name)) : [join(directory, entry.name)],
  );
}

/** The asset table: "/" + path inside the build → bytes. @returns {Map<string, Buffer>} */
export function readAssetTable(directory = distDirectory) {
  return new Map(
    filesUnder(directory).map((file) => ["/" + relative(directory, file).split(sep).join("/"), readFileSync(file)]),
  );
}

/** "'sha256-…'" of the page script's bytes. @param {Map<string, Buffer>} assets */
export function pageScriptHash(assets) {
  const scripts = [...assets.keys()].filter((path) => /^\/assets\/index-.{8}\.js$/.test(path));
  if (scripts.length !== 1) throw new Error(`expected one page script, found ${scripts.join(", ") || "none"}`);
  const digest = createHash("sha256").update(/** @type {Buffer} */ (assets.get(scripts[0] ?? ""))).digest("base64");
  return `'sha256-${digest}'`;
}

/**
 * The policy sent with every page document.
 * @param {string} scriptHash
 * @param {{ allowEngineCompilation?: boolean }} [options] leave the engine-compilation keyword out to see the page cope without it
 */
export function contentSecurityPolicy(scriptHash, { allowEngineCompilation = true } = {}) {
  const scriptSources = ["'self'", ...(allowEngineCompilation ? ["'wasm-unsafe-eval'"] : []), scriptHash];
  return [
    ["default-src", "'self'"],
    ["script-src", scriptSources.join(" ")],
    ["style-src", "'self' 'unsafe-inline'"],
    ["img-src", "'self' data: blob:"],
    ["connect-src", ["'self'", ...UPDATE_ORIGINS].join(" ")],
    ["font-src", "'self'"],
  ]
    .map(([directive, sources]) => `${directive} ${sources}`)
    .join("; ");
}

/** @param {Map<string, Buffer>} assets @param {string} requestPath */
function resolveAssetPath(assets, requestPath) {
  const path = requestPath.replace(/^\//, "") || "index.html";
  return ["/" + path, `/${path}.html`, `/${path}/index.html`, "/index.html"].find((candidate) => assets.has(candidate));
}

/**
 * Starts serving on 127.0.0.1 at a free port.
 * @param {{ allowEngineCompilation?: boolean }} [options]
 * @returns {Promise<{ url: string, policy: string, close: () => Promise<void> }>}
 */
export async function startHostServer(options = {}) {
  const assets = readAssetTable();
  const policy = contentSecurityPolicy(pageScriptHash(assets), options);
  const server = createServer((request, response) => {
    const assetPath = resolveAssetPath(assets, new URL(request.url ?? "/", "http://host").pathname);
    if (assetPath === undefined) {
      response.writeHead(404).end();
      return;
    }
    const extension = assetPath.slice(assetPath.lastIndexOf("."));
    /** @type {Record<string, string>} */
    const headers = { "Content-Type": CONTENT_TYPES[extension] ?? "application/octet-stream" };
    if (extension === ".html") headers["Content-Security-Policy"] = policy;
    response.writeHead(200, headers).end(assets.get(assetPath));
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", () => done(undefined)));
  const address = server.address();
  if (address === null || typeof address === "string") throw new Error("the server has no port");
  return {
    url: `http://127.0.0.1:${address.port}/`,
    policy,
    close: () => new Promise((done) => server.close(() => done(undefined))),
  };
}
