/**
 * The system under test: the interface built for one free loopback port and the real backend
 * serving it there from a fresh database, with every SMS written to an outbox file.
 */
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const REPOSITORY = fileURLToPath(new URL("../../", import.meta.url));
const UI = join(REPOSITORY, "ui");

export const SERVER_BINARY = process.env.TAVELO_SERVER_BINARY ?? join(REPOSITORY, "build/debug/server/tavelo-server");

/** A sanitizer build on a busy two-core machine can take a while to come up. */
const SERVER_START_LIMIT_MS = 30_000;
const SERVER_STOP_LIMIT_MS = 10_000;
const OUTBOX_WAIT_MS = 5_000;
const POLL_MS = 50;

function freeLoopbackPort() {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once("error", reject);
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

function run(command, args, options) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { ...options, stdio: ["ignore", "pipe", "pipe"] });
    let output = "";
    child.stdout.on("data", (chunk) => (output += chunk));
    child.stderr.on("data", (chunk) => (output += chunk));
    child.once("error", reject);
    child.once("exit", (code) =>
      code === 0 ? resolve(output) : reject(new Error(`${command} ${args.join(" ")} failed (${code}):\n${output}`)),
    );
  });
}

async function buildInterface(backendUrl, outDir) {
  const vite = join(UI, "node_modules/.bin/vite");
  if (!existsSync(vite)) throw new Error(`${vite} is missing: run "npm ci" in ui/ (scripts/bootstrap.sh does)`);
  await run(vite, ["build", "--outDir", outDir, "--emptyOutDir", "--logLevel", "warn"], {
    cwd: UI,
    env: { ...process.env, TAVELO_BACKEND_URL: backendUrl },
  });
}

function waitUntilListening(child, url) {
  return new Promise((resolve, reject) => {
    let output = "";
    let settled = false;
    const finish = (error) => {
      if (settled) return;
      settled = true;
      clearTimeout(limit);
      clearInterval(poll);
      error ? reject(error) : resolve();
    };
    const limit = setTimeout(
      () => finish(new Error(`${SERVER_BINARY} did not answer on ${url} within ${SERVER_START_LIMIT_MS} ms:\n${output}`)),
      SERVER_START_LIMIT_MS,
    );
    const poll = setInterval(() => {
      fetch(`${url}/`).then(
        () => finish(),
        () => undefined,
      );
    }, 100);
    child.stdout.on("data", (chunk) => (output += chunk));
    child.stderr.on("data", (chunk) => (output += chunk));
    child.once("error", (error) => finish(error));
    child.once("exit", (code) => finish(new Error(`${SERVER_BINARY} exited with ${code} before serving:\n${output}`)));
  });
}

async function stopProcess(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.once("exit", resolve));
  child.kill("SIGTERM");
  const hardStop = setTimeout(() => child.kill("SIGKILL"), SERVER_STOP_LIMIT_MS);
  await exited;
  clearTimeout(hardStop);
}

async function lastCodeIn(outbox, phoneNumber, after) {
  const deadline = Date.now() + OUTBOX_WAIT_MS;
  for (;;) {
    const text = await readFile(outbox, "utf8").catch(() => "");
    const codes = text
      .split("\n")
      .filter((line) => line.trim() !== "")
      .map((line) => JSON.parse(line))
      .filter((sms) => sms.to === phoneNumber)
      .map((sms) => /\b(\d{6})\b/.exec(sms.text ?? "")?.[1]);
    if (codes.length > after && codes.at(-1) !== undefined) return codes.at(-1);
    if (Date.now() > deadline) throw new Error(`No new code was sent to ${phoneNumber}; outbox:\n${text}`);
    await new Promise((resolve) => setTimeout(resolve, POLL_MS));
  }
}

/**
 * Builds the interface, starts the server and answers how to reach and stop them.
 * `serverArgs` are added to the server's command line (such as "--demo").
 */
export async function startStack({ serverArgs = [] } = {}) {
  if (!existsSync(SERVER_BINARY)) {
    throw new Error(
      `The backend binary ${SERVER_BINARY} is missing: build it with "cmake --build --preset debug --target tavelo-server" (make test does)`,
    );
  }
  const directory = await mkdtemp(join(tmpdir(), "tavelo-e2e-"));
  let server;
  try {
    const port = await freeLoopbackPort();
    const url = `http://127.0.0.1:${port}`;
    const site = join(directory, "ui");
    const outbox = join(directory, "sms.jsonl");
    await buildInterface(url, site);
    server = spawn(
      SERVER_BINARY,
      [
        ...["--listen", `127.0.0.1:${port}`, "--db", `sqlite:${join(directory, "tavelo.db")}`],
        ...["--sms-outbox", outbox, "--ui", site, ...serverArgs],
      ],
      { stdio: ["ignore", "pipe", "pipe"] },
    );
    await waitUntilListening(server, url);
    const sentCounts = new Map();
    return {
      url,
      /** The code of the next SMS sent to the number since the last one this run read. */
      async nextCodeSentTo(phoneNumber) {
        const seen = sentCounts.get(phoneNumber) ?? 0;
        const code = await lastCodeIn(outbox, phoneNumber, seen);
        sentCounts.set(phoneNumber, seen + 1);
        return code;
      },
      async stop() {
        await stopProcess(server);
        await rm(directory, { recursive: true, force: true });
      },
    };
  } catch (failure) {
    if (server !== undefined) await stopProcess(server);
    await rm(directory, { recursive: true, force: true });
    throw failure;
  }
}
