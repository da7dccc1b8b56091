// Drives one app window through a WebDriver server, as an organiser would use it: signs in on the
// sign-in screen with the code the backend texted, times the code entered to all six dashboard
// tiles filled, then opens every sidebar view once. Prints one JSON line and leaves the session
// open, so that the caller can read the app's memory and then end it.
// Usage: node tour.mjs DRIVER_URL CAPABILITIES_JSON SMS_OUTBOX PHONE_TYPED PHONE_FULL
import { readFile } from "node:fs/promises";

const [driver, capabilitiesJson, outbox, phoneTyped, phoneFull] =
  process.argv.slice(2);
const STEP_LIMIT_MS = 30_000;
const POLL_MS = 25;
// Long enough for a view's requests and charts to finish on a loaded machine.
const VIEW_SETTLE_MS = 2_000;

async function call(method, path, body) {
  const answer = await fetch(`${driver}${path}`, {
    method,
    headers: { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await answer.json();
  if (!answer.ok)
    throw new Error(`${method} ${path}: ${JSON.stringify(json.value ?? json)}`);
  return json.value;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const created = await call("POST", "/session", {
  capabilities: { alwaysMatch: JSON.parse(capabilitiesJson) },
});
const session = `/session/${created.sessionId}`;
const run = (script, ...args) =>
  call("POST", `${session}/execute/sync`, { script, args });

async function until(script, description) {
  const deadline = Date.now() + STEP_LIMIT_MS;
  for (;;) {
    if (await run(script)) return;
    if (Date.now() > deadline) {
      const shown = await run(
        `return JSON.stringify({ tour: window.__tour, page: document.body.innerText.slice(0, 300) })`,
      ).catch((error) => String(error));
      throw new Error(`timed out waiting for ${description}; ${shown}`);
    }
    await sleep(POLL_MS);
  }
}

// Typed into the element with the focus, one character per script, as the input events of typing
// would arrive: the shell's automation cannot send key presses, so both browsers are driven alike.
async function type(text) {
  for (const character of text) {
    await run(
      `const box = document.activeElement;
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(box, box.value + arguments[0]);
      box.dispatchEvent(new Event("input", { bubbles: true }));`,
      character,
    );
  }
}

async function newestCode(after) {
  const deadline = Date.now() + STEP_LIMIT_MS;
  for (;;) {
    const lines = (await readFile(outbox, "utf8"))
      .trim()
      .split("\n")
      .filter(Boolean)
      .map((l) => JSON.parse(l));
    const mine = lines.slice(after).filter((sms) => sms.to === phoneFull);
    const code = mine.at(-1)?.text.match(/\d{6}/)?.[0];
    if (code !== undefined) return code;
    if (Date.now() > deadline)
      throw new Error("no sign-in code reached the outbox");
    await sleep(POLL_MS);
  }
}

const outboxLines = async () =>
  (await readFile(outbox, "utf8").catch(() => "")).split("\n").filter(Boolean)
    .length;

const phoneInput = `document.querySelector('input[aria-label="Phone Number"]')`;
await until(`return ${phoneInput} !== null`, "the sign-in screen");
await run(`${phoneInput}.focus();`);
await type(phoneTyped);
const sentBefore = await outboxLines();
// The button is enabled once the page has taken the whole number in.
const continueButton = `[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Continue")`;
await until(
  `return ${continueButton}?.disabled === false`,
  "the Continue button",
);
await run(`${continueButton}.click();`);
await until(
  `return document.querySelector('input[aria-label="Digit 1"]') !== null`,
  "the code boxes",
);
// The page puts the focus into the first box; a window without the focus may not show it as active.
await run(`document.querySelector('input[aria-label="Digit 1"]').focus();`);
const code = await newestCode(sentBefore);

// Timed inside the page, so the driver's own round trips do not count: from the input event of the
// last digit to the moment the six tiles hold figures. The feed comes first after sign-in, so the
// page itself clicks the Dashboard entry the moment the sidebar shows it (the sign-in screen holds
// its success for 800 ms before that). Also kept: when the sidebar appeared, the Dashboard click to
// the tiles, and the requests the page made meanwhile.
await type(code.slice(0, 5));
await run(`
  const tour = (window.__tour = {});
  const filled = () => {
    const tiles = [...document.querySelectorAll("[data-stat]")];
    return tiles.length === 6 && tiles.every((t) => t.textContent.trim() !== "" && t.textContent.trim() !== "...");
  };
  const dashboardEntry = () => [...document.querySelectorAll('nav[aria-label="Sidebar"] li button')]
    .find((b) => b.textContent.trim() === "Dashboard");
  const observer = new MutationObserver(() => {
    if (tour.clicked === undefined && dashboardEntry() !== undefined) {
      tour.sidebar = tour.clicked = performance.now();
      dashboardEntry().click();
    }
    if (tour.filled === undefined && filled()) {
      tour.filled = performance.now();
      tour.requests = performance.getEntriesByType("resource").slice(tour.resourcesBefore)
        .filter((r) => r.initiatorType === "fetch" || r.initiatorType === "xmlhttprequest").length;
      observer.disconnect();
    }
  });
  observer.observe(document.body, { subtree: true, childList: true, characterData: true });
  document.addEventListener("input", () => (tour.entered ??= performance.now()), { capture: true });
  tour.resourcesBefore = performance.getEntriesByType("resource").length;`);
await type(code.slice(5));
await until(
  `return window.__tour.filled !== undefined`,
  "the six dashboard tiles",
);
const timing = await run(`return window.__tour`);
// Requests still under way when the tiles filled are counted once they end.
await sleep(VIEW_SETTLE_MS);

const entries =
  await run(`return [...document.querySelectorAll('nav[aria-label="Sidebar"] li button')]
  .map((b) => b.textContent.trim()).filter((t) => t !== "")`);
// A view that fails is reported with what the page said.
await run(`window.__errors = [];
  addEventListener("error", (e) => window.__errors.push(e.message));
  addEventListener("unhandledrejection", (e) => window.__errors.push(String(e.reason)));
  const log = console.error; console.error = (...a) => { window.__errors.push(a.map(String).join(" ").slice(0, 500)); log(...a); };`);
const opened = [];
for (const label of entries) {
  process.stderr.write(`opening ${label}; `);
  const found = await run(
    `const entry = [...document.querySelectorAll('nav[aria-label="Sidebar"] li button')].find((b) => b.textContent.trim() === arguments[0]);
    entry?.click();
    return entry !== undefined || document.body.innerText.slice(0, 300) + " " + JSON.stringify(window.__errors);`,
    label,
  );
  if (found !== true)
    throw new Error(`no sidebar entry ${label}; the page shows: ${found}`);
  await until(
    `return !!document.querySelector("main[data-view]")`,
    `the view ${label}`,
  );
  await sleep(VIEW_SETTLE_MS);
  opened.push(
    await run(
      `return document.querySelector("main[data-view]")?.dataset.view ?? "(none after " + arguments[0] + ")"`,
      label,
    ),
  );
}
console.log(
  JSON.stringify({
    session: created.sessionId,
    dashboardMs: Math.round(timing.filled - timing.entered),
    sidebarMs: Math.round(timing.sidebar - timing.entered),
    dashboardRequests: timing.requests,
    clickToTilesMs: Math.round(timing.filled - timing.clicked),
    views: opened,
  }),
);
