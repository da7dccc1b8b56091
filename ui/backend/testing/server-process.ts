/** Runs the real backend binary on a free loopback port with its own database, outbox and clock. */
import { spawn } from "node:child_process";
import type { ChildProcess } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const REPOSITORY_ROOT = fileURLToPath(new URL("../../../", import.meta.url));

/** The debug build's server; a sanitizer build takes a few seconds to start on a busy machine. */
export const SERVER_BINARY =
  process.env["TAVELO_SERVER_BINARY"] ?? join(REPOSITORY_ROOT, "build/debug/server/tavelo-server");

const START_LIMIT_MS = 30_000;
const STOP_LIMIT_MS = 10_000;
const OUTBOX_WAIT_MS = 5_000;
const LISTENING_LINE = /listening on (http:\/\/\S+?:\d+)/;

export function serverBinaryExists(): boolean {
  return existsSync(SERVER_BINARY);
}

export interface TestServer {
  readonly url: string;
  /** Moves the server's clock forward, for letting tokens expire without waiting. */
  advanceClock(milliseconds: number): Promise<void>;
  /** The code of the last SMS sent to the number. */
  lastCodeSentTo(phoneNumber: string): Promise<string>;
  stop(): Promise<void>;
}

export async function startTestServer(): Promise<TestServer> {
  const directory = await mkdtemp(join(tmpdir(), "tavelo-ui-e2e-"));
  const outbox = join(directory, "sms.jsonl");
  const clockFile = join(directory, "clock-offset");
  await writeFile(clockFile, "0");
  const child = spawn(
    SERVER_BINARY,
    ["--listen", "127.0.0.1:0", "--db", `sqlite:${join(directory, "tavelo.db")}`, "--sms-outbox", outbox, "--test-clock", clockFile],
    { stdio: ["ignore", "pipe", "pipe"] },
  );
  let url: string;
  try {
    url = await listeningUrl(child);
  } catch (failure) {
    await stopProcess(child);
    await rm(directory, { recursive: true, force: true });
    throw failure;
  }
  let offset = 0;
  return {
    url,
    async advanceClock(milliseconds) {
      offset += milliseconds;
      await writeFile(clockFile, String(offset));
    },
    lastCodeSentTo: (phoneNumber) => lastCode(outbox, phoneNumber),
    async stop() {
      await stopProcess(child);
      await rm(directory, { recursive: true, force: true });
    },
  };
}

function listeningUrl(child: ChildProcess): Promise<string> {
  return new Promise((resolve, reject) => {
    let output = "";
    const timer = setTimeout(() => reject(new Error(`${SERVER_BINARY} did not start within ${START_LIMIT_MS} ms:\n${output}`)), START_LIMIT_MS);
    const collect = (chunk: Buffer) => {
      output += chunk.toString();
      const match = LISTENING_LINE.exec(output);
      if (match?.[1] !== undefined) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    };
    child.stdout?.on("data", collect);
    child.stderr?.on("data", collect);
    child.once("error", (error) => {
      clearTimeout(timer);
      reject(error);
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`${SERVER_BINARY} exited with ${code} before listening:\n${output}`));
    });
  });
}

async function stopProcess(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise<void>((resolve) => child.once("exit", () => resolve()));
  child.kill("SIGTERM");
  const timer = setTimeout(() => child.kill("SIGKILL"), STOP_LIMIT_MS);
  await exited;
  clearTimeout(timer);
}

async function lastCode(outbox: string, phoneNumber: string): Promise<string> {
  const deadline = Date.now() + OUTBOX_WAIT_MS;
  for (;;) {
    const text = await readFile(outbox, "utf8").catch(() => "");
    const codes = text
      .split("\n")
      .filter((line) => line.trim() !== "")
      .map((line) => JSON.parse(line) as { to?: string; text?: string })
      .filter((sms) => sms.to === phoneNumber)
      .map((sms) => /\b(\d{6})\b/.exec(sms.text ?? "")?.[1]);
    const code = codes.at(-1);
    if (code !== undefined) return code;
    if (Date.now() > deadline) throw new Error(`No code was sent to ${phoneNumber}; outbox:\n${text}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}
