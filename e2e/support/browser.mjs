/** Debian's Chromium driven by playwright-core; no browser is downloaded. */
import { chromium } from "playwright-core";

const CHROMIUM = process.env.TAVELO_CHROMIUM ?? "/usr/bin/chromium";
const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
];

/** Each launch gets a fresh profile directory of its own, removed on close. */
export function launchBrowser() {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_ARGS });
}

const POLL_MS = 50;
const DEFAULT_WAIT_MS = 10_000;

/** Polls a check until it holds, then fails with the last value it saw. */
export async function eventually(check, description, limitMs = DEFAULT_WAIT_MS) {
  const deadline = Date.now() + limitMs;
  let last;
  for (;;) {
    last = await check();
    if (last === true) return;
    if (Date.now() > deadline)
      throw new Error(`Timed out waiting until ${description} (last seen: ${JSON.stringify(last)})`);
    await new Promise((resolve) => setTimeout(resolve, POLL_MS));
  }
}
