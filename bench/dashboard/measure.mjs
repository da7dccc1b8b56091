/**
 * The dashboard of an organiser with 100 events, in a real Chromium against a release server:
 * from the last digit of the sign-in code to all six statistic tiles filled, and the requests the
 * page sent meanwhile. Each run starts on a fresh copy of one seeded database (so the one-time
 * code limits of the earlier runs do not apply) and a fresh browser profile.
 *
 * node measure.mjs --tree DIR --server BIN [--runs N] [--scale N] [--label TEXT]
 *   --tree: the checkout whose interface is measured (its ui/ is built for the run)
 *   --server: the tavelo-server binary (a release build)
 */
import { spawn } from "node:child_process";
import { copyFile, mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { parseArgs } from "node:util";
import { launchBrowser } from "../../e2e/support/browser.mjs";
import { freeLoopbackPort, run } from "../../e2e/support/stack.mjs";

const { values } = parseArgs({
  options: {
    tree: { type: "string" },
    server: { type: "string" },
    runs: { type: "string", default: "10" },
    label: { type: "string", default: "" },
    scale: { type: "string", default: "10" },
  },
});
if (values.tree === undefined || values.server === undefined)
  throw new Error("--tree and --server are required");
const runs = Number(values.runs);

const ORGANISER = { typed: "5550100100", full: "+15550100100" };
const TILES = [
  "Total Events",
  "Total RSVPs",
  "Total Views",
  "Check-Ins",
  "Unique Visitors",
  "Engagement Rate",
];
// Seeding a million link views takes a while on a busy machine; a run's own start is quick.
const SEED_LIMIT_MS = 600_000;
const START_LIMIT_MS = 30_000;
const STEP_LIMIT_MS = 30_000;

/** Starts the server and resolves once it listens; `stop()` ends it. */
function startServer(args, limitMs) {
  const child = spawn(values.server, args, {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  return new Promise((resolve, reject) => {
    const limit = setTimeout(() => {
      child.kill("SIGKILL");
      reject(
        new Error(`server did not start within ${limitMs} ms:\n${output}`),
      );
    }, limitMs);
    const collect = (chunk) => {
      output += chunk;
      if (/listening on/.test(output)) {
        clearTimeout(limit);
        resolve({
          stop: () =>
            new Promise((done) => {
              child.once("exit", done);
              child.kill("SIGTERM");
            }),
        });
      }
    };
    child.stdout.on("data", collect);
    child.stderr.on("data", collect);
    child.once("exit", (code) => {
      clearTimeout(limit);
      reject(new Error(`server exited with ${code}:\n${output}`));
    });
  });
}

async function lastCode(outbox) {
  const deadline = Date.now() + STEP_LIMIT_MS;
  for (;;) {
    const text = await readFile(outbox, "utf8").catch(() => "");
    const sms = text
      .trim()
      .split("\n")
      .filter(Boolean)
      .map((line) => JSON.parse(line));
    const code = sms
      .filter((one) => one.to === ORGANISER.full)
      .map((one) => /\b(\d{6})\b/.exec(one.text)?.[1]);
    if (code.length > 0 && code.at(-1) !== undefined) return code.at(-1);
    if (Date.now() > deadline)
      throw new Error("no code was texted to the organiser");
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

/** The tiles' values once none reads "..." any more, else null. */
function filledTiles(labels) {
  const values = labels.map(
    (label) =>
      document.querySelector(`[data-stat="${label}"]`)?.textContent ?? null,
  );
  return values.every((value) => value !== null && value !== "...")
    ? values
    : null;
}

async function oneRun(browser, seeded, dist, port, directory, index) {
  const db = join(directory, `run-${index}.db`);
  await copyFile(seeded, db);
  const outbox = join(directory, `sms-${index}.jsonl`);
  const server = await startServer(
    [
      "--listen",
      `127.0.0.1:${port}`,
      "--db",
      `sqlite:${db}`,
      "--ui",
      dist,
      "--sms-outbox",
      outbox,
    ],
    START_LIMIT_MS,
  );
  const context = await browser.newContext({
    viewport: { width: 1440, height: 900 },
  });
  try {
    const page = await context.newPage();
    let counting = false;
    const requests = [];
    page.on("request", (request) => {
      if (counting && new URL(request.url()).pathname.startsWith("/api/"))
        requests.push(request.url());
    });
    await page.goto(`http://127.0.0.1:${port}/`);
    await page.getByLabel("Phone Number").pressSequentially(ORGANISER.typed);
    await page.getByRole("button", { name: "Continue" }).click();
    const code = await lastCode(outbox);
    await page.getByLabel("Digit 1").waitFor();
    await page.waitForFunction(
      () => document.activeElement?.getAttribute("aria-label") === "Digit 1",
    );
    await page.keyboard.type(code.slice(0, 5));
    // The page notes the moment the last tile is filled in its own clock, as the change happens.
    await page.evaluate(
      ([labels]) => {
        const observer = new MutationObserver(() => {
          const values = labels.map(
            (label) =>
              document.querySelector(`[data-stat="${label}"]`)?.textContent,
          );
          if (
            values.every(
              (value) =>
                value !== undefined && value !== null && value !== "...",
            )
          ) {
            window.__tilesFilledAt = performance.now();
            observer.disconnect();
          }
        });
        observer.observe(document.body, {
          childList: true,
          subtree: true,
          characterData: true,
        });
        // The only click after the code is the Dashboard entry's; noted as it is dispatched.
        document.addEventListener(
          "click",
          () => (window.__clickedAt ??= performance.now()),
          { capture: true },
        );
      },
      [TILES],
    );
    // The clock starts in the page, as the last digit goes in.
    counting = true;
    const started = await page.evaluate(() => performance.now());
    await page.keyboard.type(code.slice(5));
    await page
      .getByRole("button", { name: "Dashboard" })
      .click({ timeout: STEP_LIMIT_MS });
    const opened = await page.evaluate(() => window.__clickedAt);
    await page.waitForFunction(
      () => window.__tilesFilledAt !== undefined,
      undefined,
      { timeout: STEP_LIMIT_MS },
    );
    const tiles = await page.evaluate(filledTiles, TILES);
    const filled = await page.evaluate(() => window.__tilesFilledAt);
    counting = false;
    if (process.env.BENCH_TRACE) {
      // Where the time after the click went: what was fetched, from when to when.
      const fetched = await page.evaluate(
        (since) =>
          performance
            .getEntriesByType("resource")
            .filter((entry) => entry.responseEnd > since)
            .map(
              (entry) =>
                `${(entry.startTime - since).toFixed(0)}..${(entry.responseEnd - since).toFixed(0)} ${new URL(entry.name).pathname}`,
            ),
        opened,
      );
      console.log(
        `    after the click (ms): ${fetched.join("; ")}; tiles at ${(filled - opened).toFixed(0)}`,
      );
    }
    return {
      total: filled - started,
      fromClick: filled - opened,
      requests: requests.length,
      statsRequests: requests.filter((url) => url.includes("/api/analytics/"))
        .length,
      tiles,
    };
  } finally {
    await context.close();
    await server.stop();
    await rm(db, { force: true });
  }
}

const median = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1
    ? sorted[middle]
    : (sorted[middle - 1] + sorted[middle]) / 2;
};

const directory = await mkdtemp(join(tmpdir(), "tavelo-bench-dashboard-"));
const browser = await launchBrowser();
try {
  const port = await freeLoopbackPort();
  const dist = join(directory, "ui");
  await run(
    join(values.tree, "ui/node_modules/.bin/vite"),
    ["build", "--outDir", dist, "--emptyOutDir", "--logLevel", "warn"],
    {
      cwd: join(values.tree, "ui"),
      env: { ...process.env, TAVELO_BACKEND_URL: `http://127.0.0.1:${port}` },
    },
  );
  const seeded = join(directory, "seeded.db");
  const seedStarted = Date.now();
  const seeder = await startServer(
    [
      "--listen",
      `127.0.0.1:${port}`,
      "--db",
      `sqlite:${seeded}`,
      "--demo",
      "--demo-scale",
      "10",
    ],
    SEED_LIMIT_MS,
  );
  await seeder.stop();
  console.log(
    `dashboard bench ${values.label}: seeded --demo --demo-scale ${values.scale} in ${((Date.now() - seedStarted) / 1000).toFixed(1)} s`,
  );

  const results = [];
  for (let index = 0; index < runs; index += 1) {
    const result = await oneRun(browser, seeded, dist, port, directory, index);
    results.push(result);
    console.log(
      `  run ${index + 1}: ${result.total.toFixed(0)} ms (Dashboard click to tiles ${result.fromClick.toFixed(0)} ms), ` +
        `${result.requests} requests (${result.statsRequests} analytics); tiles ${result.tiles.join(" | ")}`,
    );
  }
  console.log(
    `dashboard bench ${values.label}: median of ${runs}: code entered -> six tiles filled ${median(results.map((r) => r.total)).toFixed(0)} ms ` +
      `(Dashboard click -> tiles ${median(results.map((r) => r.fromClick)).toFixed(0)} ms); ` +
      `requests ${median(results.map((r) => r.requests))} (analytics ${median(results.map((r) => r.statsRequests))}); goal <= 500 ms`,
  );
} finally {
  await browser.close();
  await rm(directory, { recursive: true, force: true });
}
