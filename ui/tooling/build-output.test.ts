// @vitest-environment node
import { spawnSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { type Rolldown, build } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { describeEntryPage } from "./describe-entry-page";
import { parseEntryPage } from "./parse-entry-page";

type OutputChunk = Rolldown.OutputChunk;

const uiDir = fileURLToPath(new URL("..", import.meta.url));
const onDemandClients = ["backend/native-bridge.ts", "frame/updater-client.ts", "frame/relaunch-client.ts"];

// Hashed names as Vite writes them: name, a dash, an 8-character content hash.
const HASHED_ASSET = /^assets\/[\w-]+-[\w-]{8}\.(js|css)$/;

let outDir = "";
let chunks: OutputChunk[] = [];

const listFiles = (dir: string): string[] =>
  readdirSync(dir, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => relative(outDir, join(entry.parentPath, entry.name)))
    .sort();

const built = (name: string) => readFileSync(join(outDir, name), "utf8");

beforeAll(async () => {
  // The real production build, into a directory of this run's own, so dist/ is left alone.
  outDir = mkdtempSync(join(tmpdir(), "tavelo-ui-build-"));
  const result = await build({
    root: uiDir,
    configFile: join(uiDir, "vite.config.ts"),
    logLevel: "silent",
    build: { outDir, emptyOutDir: true },
  });
  const outputs = Array.isArray(result) ? result : [result as Rolldown.RolldownOutput];
  chunks = outputs.flatMap((o) => o.output).filter((o): o is OutputChunk => o.type === "chunk");
}, 120_000);

afterAll(() => {
  if (outDir !== "") rmSync(outDir, { recursive: true, force: true });
});

describe("the build output", () => {
  it("holds only the pages, the logo and hashed assets, with no source maps", () => {
    const files = listFiles(outDir);
    const known = ["404.html", "images/tavelo-logo.png", "index.html"];
    expect(files.filter((f) => !f.startsWith("assets/"))).toEqual(known);
    const assets = files.filter((f) => f.startsWith("assets/"));
    expect(assets.filter((f) => !HASHED_ASSET.test(f))).toEqual([]);
    expect(assets.some((f) => f.endsWith(".css"))).toBe(true);
    expect(chunks.map((c) => c.code).filter((code) => code.includes("sourceMappingURL"))).toEqual([]);
  });

  it("keeps the logo byte for byte", () => {
    const source = readFileSync(join(uiDir, "public/images/tavelo-logo.png"));
    expect(readFileSync(join(outDir, "images/tavelo-logo.png")).equals(source)).toBe(true);
  });

  it("refers from the entry page only to files it contains", () => {
    const page = parseEntryPage(built("index.html"));
    const local = [...page.querySelectorAll("script[src], link[href]")]
      .map((el) => el.getAttribute("src") ?? el.getAttribute("href") ?? "")
      .filter((ref) => ref.startsWith("/"));
    expect(local.length).toBeGreaterThan(1);
    const files = listFiles(outDir);
    expect(local.filter((ref) => !files.includes(ref.slice(1)))).toEqual([]);
  });

  it("serves a not-found page that loads no script or stylesheet of the interface", () => {
    const page = parseEntryPage(built("404.html"));
    expect(page.title).toBe("404: This page could not be found.");
    expect(page.querySelector("h1")?.textContent).toBe("404");
    expect(page.querySelector("h2")?.textContent).toBe("This page could not be found.");
    expect(page.querySelectorAll("script, link[rel=stylesheet], link[rel=modulepreload]")).toHaveLength(0);
  });
});

describeEntryPage("as built", () => built("index.html"));

describe("the on-demand native clients", () => {
  const chunkOf = (source: string) => chunks.filter((c) => c.moduleIds.includes(join(uiDir, source)));

  it.each(onDemandClients)("puts %s in a file of its own", (source) => {
    const [chunk, ...others] = chunkOf(source);
    expect(others).toEqual([]);
    expect(chunk?.moduleIds).toEqual([join(uiDir, source)]);
  });

  it.each(onDemandClients)("never imports %s statically", (source) => {
    const fileName = chunkOf(source)[0]?.fileName;
    expect(fileName).toBeDefined();
    expect(chunks.filter((c) => c.imports.includes(fileName ?? ""))).toEqual([]);
    expect(built("index.html")).not.toContain(fileName);
  });

  it("loads the bridge from the updater and relaunch clients only when they are used", () => {
    const bridge = chunkOf("backend/native-bridge.ts")[0]?.fileName;
    for (const client of ["frame/updater-client.ts", "frame/relaunch-client.ts"]) {
      expect(chunkOf(client)[0]?.dynamicImports).toContain(bridge);
    }
  });
});

describe("a refused backend URL", () => {
  it("fails the build with a message that says why", () => {
    const scratch = mkdtempSync(join(tmpdir(), "tavelo-ui-refused-"));
    try {
      const run = spawnSync(join(uiDir, "node_modules/.bin/vite"), ["build", "--outDir", scratch], {
        cwd: uiDir,
        env: { ...process.env, TAVELO_BACKEND_URL: "http://api.tavelo.example" },
        encoding: "utf8",
        timeout: 60_000,
      });
      expect(run.status).not.toBe(0);
      expect(run.stderr).toContain("plain http:// is allowed only for loopback hosts");
      expect(readdirSync(scratch)).toEqual([]);
    } finally {
      rmSync(scratch, { recursive: true, force: true });
    }
  }, 60_000);
});
