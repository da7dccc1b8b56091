/**
 * The system under test for the browser tests: the interface built for one free loopback port and
 * the real backend serving it there (see server.mjs).
 */
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startServer } from "./server.mjs";
import { UI } from "./interface.mjs";

/** A port on loopback that nothing listens on at the moment of asking. */
export function freeLoopbackPort() {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once("error", reject);
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

/** Runs a command to its end; resolves with its output, rejects with it on failure. */
export function run(command, args, options) {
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

/**
 * Builds the interface, starts the server serving it and answers how to reach and stop them.
 * `serverArgs` are added to the server's command line (such as "--demo").
 */
export async function startStack({ serverArgs = [] } = {}) {
  const directory = await mkdtemp(join(tmpdir(), "tavelo-e2e-ui-"));
  try {
    // The interface is built for its address, so the port is chosen before the server starts.
    const port = await freeLoopbackPort();
    const site = join(directory, "ui");
    await buildInterface(`http://127.0.0.1:${port}`, site);
    const server = await startServer({ port, serverArgs: ["--ui", site, ...serverArgs] });
    return {
      url: server.url,
      nextCodeSentTo: server.nextCodeSentTo,
      async stop() {
        await server.stop();
        await rm(directory, { recursive: true, force: true });
      },
    };
  } catch (failure) {
    await rm(directory, { recursive: true, force: true });
    throw failure;
  }
}
