// @vitest-environment node
// The layers of the interface, checked over every source file: backend -> frame -> areas, and
// areas apart from one another. Shared pieces move down into frame/, never sideways.
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, normalize, relative, sep } from "node:path";
import { fileURLToPath } from "node:url";
import ts from "typescript";
import { describe, expect, it } from "vitest";

const UI = join(dirname(fileURLToPath(import.meta.url)), "..");
const SKIPPED_FOLDERS = new Set(["node_modules", "dist"]);
/** The two layers every area builds on; any other folder under ui/ is an area. */
const LAYERS = new Set(["backend", "frame"]);
/** The frame module that composes the views, and so the only one that may import them. */
const COMPOSITION_ROOT = "frame/view-table.tsx";
const BACKEND_ENTRY = "backend/index";
/** Loaded with import() so that it stays a file of its own outside the start-up bundle. */
const ON_DEMAND_BACKEND = new Set(["backend/native-bridge"]);
const BACKEND_TEST_HELPERS = "backend/testing/";

export interface ImportEdge {
  /** The importing file, relative to ui/ with "/" separators. */
  from: string;
  specifier: string;
  dynamic: boolean;
}

const isTest = (file: string) => /\.test\.tsx?$/.test(file);
const folderOf = (path: string) => (path.includes("/") ? path.slice(0, path.indexOf("/")) : "");
const isArea = (folder: string) => folder !== "" && !LAYERS.has(folder);

/** What is wrong with one import, or undefined when it keeps to the layers. */
export function importViolation({ from, specifier, dynamic }: ImportEdge): string | undefined {
  if (!specifier.startsWith(".")) return undefined;
  const target = normalize(join(dirname(from), specifier))
    .split(sep)
    .join("/")
    .replace(/\.tsx?$/, "");
  const source = folderOf(from);
  const destination = folderOf(target);
  const edge = `${from} imports ${specifier}`;
  if (isArea(source) && isArea(destination) && source !== destination) {
    return `${edge}: an area never imports another area; move the shared piece into frame/`;
  }
  if (source === "frame" && isArea(destination) && from !== COMPOSITION_ROOT) {
    return `${edge}: only ${COMPOSITION_ROOT} imports views; shared types belong in frame/`;
  }
  if (source !== "backend" && destination === "backend" && target !== BACKEND_ENTRY) {
    if (dynamic && ON_DEMAND_BACKEND.has(target)) return undefined;
    if (isTest(from) && target.startsWith(BACKEND_TEST_HELPERS)) return undefined;
    return `${edge}: outside backend/ the backend is imported through ${BACKEND_ENTRY}`;
  }
  return undefined;
}

function sourceFiles(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return SKIPPED_FOLDERS.has(entry.name) ? [] : sourceFiles(path);
    return /\.tsx?$/.test(entry.name) && !entry.name.endsWith(".d.ts") ? [path] : [];
  });
}

/** Static imports, re-exports and import() calls of one file. */
function importsOf(path: string): ImportEdge[] {
  const from = relative(UI, path).split(sep).join("/");
  const file = ts.createSourceFile(path, readFileSync(path, "utf8"), ts.ScriptTarget.Latest, true);
  const edges: ImportEdge[] = [];
  const visit = (node: ts.Node) => {
    if ((ts.isImportDeclaration(node) || ts.isExportDeclaration(node)) && node.moduleSpecifier !== undefined) {
      if (ts.isStringLiteral(node.moduleSpecifier))
        edges.push({ from, specifier: node.moduleSpecifier.text, dynamic: false });
    } else if (ts.isCallExpression(node) && node.expression.kind === ts.SyntaxKind.ImportKeyword) {
      const [argument] = node.arguments;
      if (argument !== undefined && ts.isStringLiteral(argument))
        edges.push({ from, specifier: argument.text, dynamic: true });
    }
    ts.forEachChild(node, visit);
  };
  visit(file);
  return edges;
}

describe("the import rule", () => {
  it.each([
    ["events/event-card.tsx", "../insights/metric", false, /another area/],
    ["insights/analytics-view.tsx", "../events/event-queries", false, /another area/],
    ["frame/main-area.tsx", "../events/event-workspace", false, /only frame\/view-table\.tsx/],
    ["frame/metrics/metric-card.tsx", "../../insights/hero-chart", false, /only frame\/view-table\.tsx/],
    ["insights/insight-queries.ts", "../backend/analytics-api", false, /through backend\/index/],
    ["frame/sign-in/code-step.tsx", "../../backend/auth-api", false, /through backend\/index/],
    ["frame/updater-client.ts", "../backend/native-bridge", false, /through backend\/index/],
    ["events/event-queries.ts", "../backend/testing/fake-fetch", false, /through backend\/index/],
  ])("refuses %s importing %s", (from, specifier, dynamic, message) => {
    expect(importViolation({ from, specifier, dynamic })).toMatch(message);
  });

  it.each([
    ["frame/view-table.tsx", "../insights/dashboard-view", false],
    ["events/event-revenue-tab.tsx", "../frame/metrics/totals-strip", false],
    ["events/event-revenue-tab.tsx", "./event-queries", false],
    ["frame/sign-in/phone-step.tsx", "../../backend/index", false],
    ["frame/updater-client.ts", "../backend/native-bridge", true],
    ["insights/analytics-view.test.tsx", "../backend/testing/fake-fetch", false],
    ["backend/session-tokens.ts", "./native-command", false],
    ["main.tsx", "./frame/app-root", false],
    ["events/event-queries.ts", "@tanstack/react-query", false],
  ])("allows %s importing %s", (from, specifier, dynamic) => {
    expect(importViolation({ from, specifier, dynamic })).toBeUndefined();
  });
});

describe("the interface's own imports", () => {
  it("keep to the layers in every source file", () => {
    const edges = sourceFiles(UI).flatMap(importsOf);
    expect(edges.length).toBeGreaterThan(100);
    expect(edges.map(importViolation).filter((violation) => violation !== undefined)).toEqual([]);
  });
});
