/**
 * The one launcher of the real backend for every end-to-end test: the server binary on loopback with
 * a fresh database, every SMS written to an outbox file, and on request a clock the test can move.
 */
import { spawn, spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const REPOSITORY = fileURLToPath(new URL("../../", import.meta.url));

export const SERVER_BINARY = process.env.TAVELO_SERVER_BINARY ?? join(REPOSITORY, "build/debug/server/tavelo-server");

/** A sanitizer build on a busy two-core machine can take a while to come up. */
const SERVER_START_LIMIT_MS = 30_000;
const SERVER_STOP_LIMIT_MS = 10_000;
const OUTBOX_WAIT_MS = 5_000;
const POLL_MS = 50;
const LISTENING_LINE = /listening on (http:\/\/\S+?:\d+)/;
const TEST_CLOCK_OPTION = "--test-clock";

/** Fails with what to do when the binary is missing: a test that needs the server never skips. */
function requireServerBinary() {
  if (!existsSync(SERVER_BINARY)) {
    throw new Error(
      `The backend binary ${SERVER_BINARY} is missing: build it with "cmake --build --preset debug --target tavelo-server" ` +
        "(make test does), or name another one in TAVELO_SERVER_BINARY",
    );
  }
}

/** Only builds with the server's test hooks (debug builds) honour a test clock. */
function requireTestClock() {
  const help = spawnSync(SERVER_BINARY, ["--help"], { encoding: "utf8" });
  if (!`${help.stdout}${help.stderr}`.includes(TEST_CLOCK_OPTION)) {
    throw new Error(`${SERVER_BINARY} has no ${TEST_CLOCK_OPTION} option: a debug build of the server has it`);
  }
}

/** Resolves with the server's address once it says it is listening; rejects if it stops first. */
function listeningUrl(child) {
  return new Promise((resolve, reject) => {
    let output = "";
    const finish = (error, url) => {
      clearTimeout(limit);
      child.stdout.off("data", collect);
      child.stderr.off("data", collect);
      error ? reject(error) : resolve(url);
    };
    const limit = setTimeout(
      () => finish(new Error(`${SERVER_BINARY} did not start within ${SERVER_START_LIMIT_MS} ms:\n${output}`)),
      SERVER_START_LIMIT_MS,
    );
    const collect = (chunk) => {
      output += chunk;
      const match = LISTENING_LINE.exec(output);
      if (match !== null) finish(undefined, match[1]);
    };
    child.stdout.on("data", collect);
    child.stderr.on("data", collect);
    child.once("error", (error) => finish(error));
    child.once("exit", (code) =>
      finish(new Error(`${SERVER_BINARY} exited with ${code} before listening:\n${output}`)),
    );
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

/** The codes texted to a number, oldest first. */
async function codesSentTo(outbox, phoneNumber) {
  const text = await readFile(outbox, "utf8").catch(() => "");
  const codes = text
    .split("\n")
    .filter((line) => line.trim() !== "")
    .map((line) => JSON.parse(line))
    .filter((sms) => sms.to === phoneNumber)
    .map((sms) => /\b(\d{6})\b/.exec(sms.text ?? "")?.[1]);
  return { text, codes };
}

/**
 * Starts the server and answers how to reach, drive and stop it.
 * `port` 0 lets the system pick one; `serverArgs` are added to the command line (such as "--demo"
 * or "--ui DIR"); `testClock` starts the server on a clock that `advanceClock` moves forward.
 */
export async function startServer({ port = 0, serverArgs = [], testClock = false } = {}) {
  requireServerBinary();
  if (testClock) requireTestClock();
  const directory = await mkdtemp(join(tmpdir(), "tavelo-e2e-server-"));
  const outbox = join(directory, "sms.jsonl");
  const clockFile = join(directory, "clock-offset");
  const args = [
    "--listen",
    `127.0.0.1:${port}`,
    "--db",
    `sqlite:${join(directory, "tavelo.db")}`,
    "--sms-outbox",
    outbox,
  ];
  if (testClock) {
    await writeFile(clockFile, "0");
    args.push(TEST_CLOCK_OPTION, clockFile);
  }
  const child = spawn(SERVER_BINARY, [...args, ...serverArgs], { stdio: ["ignore", "pipe", "pipe"] });
  let url;
  try {
    url = await listeningUrl(child);
  } catch (failure) {
    await stopProcess(child);
    await rm(directory, { recursive: true, force: true });
    throw failure;
  }
  const codesRead = new Map();
  let clockOffsetMs = 0;
  return {
    url,
    /** The code of the next SMS sent to the number since the last one this run read. */
    async nextCodeSentTo(phoneNumber) {
      const seen = codesRead.get(phoneNumber) ?? 0;
      const deadline = Date.now() + OUTBOX_WAIT_MS;
      for (;;) {
        const { text, codes } = await codesSentTo(outbox, phoneNumber);
        if (codes.length > seen && codes.at(-1) !== undefined) {
          codesRead.set(phoneNumber, codes.length);
          return codes.at(-1);
        }
        if (Date.now() > deadline) throw new Error(`No new code was sent to ${phoneNumber}; outbox:\n${text}`);
        await new Promise((resolve) => setTimeout(resolve, POLL_MS));
      }
    },
    /** Moves the server's clock forward, for letting tokens expire without waiting. */
    async advanceClock(milliseconds) {
      if (!testClock) throw new Error("advanceClock needs a server started with { testClock: true }");
      clockOffsetMs += milliseconds;
      await writeFile(clockFile, String(clockOffsetMs));
    },
    async stop() {
      await stopProcess(child);
      await rm(directory, { recursive: true, force: true });
    },
  };
}
