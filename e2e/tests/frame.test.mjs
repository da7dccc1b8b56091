// The application frame in Chromium against the real backend: restore, sign-in, sidebar, log out.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { eventually, launchBrowser } from "../support/browser.mjs";
import { startStack } from "../support/stack.mjs";

// Building the interface and starting a sanitizer build of the server dominate the set-up.
const SET_UP_LIMIT_MS = 180_000;
const STEP_LIMIT_MS = 30_000;

// Numbers from the fictional 555-01xx range; each sign-in uses its own, since the server lets a
// number ask for a code only once per half minute.
const FIRST = { typed: "5550100123", grouped: "555 010-0123", full: "+15550100123", masked: "+155****0123" };
const SECOND = { typed: "5550100124", full: "+15550100124" };
const THIRD = { typed: "5550100125", full: "+15550100125" };

/** Records whether the restore spinner was ever put into the page, however briefly. */
function watchForRestoreSpinner() {
  window.__restoreSpinnerSeen = false;
  const isSpinner = (node) =>
    node instanceof Element &&
    (node.matches('[aria-label="Restoring session"]') ||
      node.querySelector('[aria-label="Restoring session"]') !== null);
  new MutationObserver((records) => {
    if (records.some((record) => [...record.addedNodes].some(isSpinner))) window.__restoreSpinnerSeen = true;
  }).observe(document, { childList: true, subtree: true });
}

/** One step of the user's way through the frame; the steps run in order on one page. */
const step = (name, body) => it(name, { timeout: STEP_LIMIT_MS }, body);

describe("the application frame", () => {
  let stack;
  let browser;
  let page;

  before(
    async () => {
      stack = await startStack();
      browser = await launchBrowser();
      page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
      await page.addInitScript(watchForRestoreSpinner);
    },
    { timeout: SET_UP_LIMIT_MS },
  );

  after(
    async () => {
      await browser?.close();
      await stack?.stop();
    },
    { timeout: STEP_LIMIT_MS },
  );

  const heading = (name) => page.getByRole("heading", { name, exact: true });
  const codeBoxes = () => page.getByRole("group", { name: "Verification code" }).locator("input");
  const boxValues = () => codeBoxes().evaluateAll((boxes) => boxes.map((box) => box.value));
  const activeEntries = () => page.locator('nav[aria-label="Sidebar"] [aria-current="page"]').allInnerTexts();
  const shownView = () => page.locator("main[data-view]").getAttribute("data-view");
  const sidebarWidth = async () => (await page.locator('nav[aria-label="Sidebar"]').boundingBox())?.width;

  async function requestCode(phone) {
    await page.getByLabel("Phone Number").pressSequentially(phone.typed);
    const sent = page.waitForRequest((request) => request.url().endsWith("/api/auth/request-otp"));
    await page.getByRole("button", { name: "Continue" }).click();
    return (await sent).postDataJSON();
  }

  async function enterCode(code) {
    const first = page.getByLabel("Digit 1");
    await eventually(() => first.evaluate((box) => box === document.activeElement), "the first box has the focus");
    await page.keyboard.type(code);
  }

  async function signIn(phone) {
    await requestCode(phone);
    await heading("Enter Verification Code").waitFor();
    await enterCode(await stack.nextCodeSentTo(phone.full));
    await page.locator("main[data-view]").waitFor();
  }

  step("shows the restore spinner at first start and then the sign-in screen", async () => {
    await page.goto(stack.url);
    await heading("Login/Signup").waitFor();
    assert.equal(await page.evaluate(() => window.__restoreSpinnerSeen), true);
    assert.equal(await page.getByRole("button", { name: "Continue" }).isDisabled(), true);
  });

  step("groups a US number as it is typed and sends it as +1 and the ten digits", async () => {
    const sent = await requestCode(FIRST);
    assert.equal(await page.getByLabel("Phone Number").inputValue(), FIRST.grouped);
    assert.deepEqual(sent, { phoneNumber: FIRST.full });
    await heading("Enter Verification Code").waitFor();
    await page.getByText(`We sent a 6-digit code to ${FIRST.masked}`).waitFor();
  });

  step("empties the boxes after a wrong code and puts the focus back into the first", async () => {
    const code = await stack.nextCodeSentTo(FIRST.full);
    const wrong = String((Number(code) + 1) % 1_000_000).padStart(6, "0");
    await enterCode(wrong);
    await page
      .getByRole("alert")
      .filter({ hasText: /Invalid code/ })
      .waitFor();
    assert.deepEqual(await boxValues(), ["", "", "", "", "", ""]);
    await eventually(
      () => page.getByLabel("Digit 1").evaluate((box) => box === document.activeElement),
      "the first box has the focus again",
    );
  });

  step("tells the user to wait when a second request for the number is throttled", async () => {
    await page.getByRole("button", { name: "Back" }).click();
    await heading("Login/Signup").waitFor();
    assert.equal(await page.getByLabel("Phone Number").inputValue(), "", "the phone step starts afresh");
    await requestCode(FIRST);
    await page.getByText("Too many attempts. Please wait 60 seconds.").waitFor();
    const wait = page.getByRole("button", { name: /^Wait \d+s$/ });
    assert.match(await wait.innerText(), /^Wait (60|59)s$/);
    assert.equal(await wait.isDisabled(), true);
  });

  step("signs in with the texted code and opens the feed with no sidebar entry highlighted", async () => {
    await page.reload();
    await heading("Login/Signup").waitFor();
    await signIn(SECOND);
    assert.equal(await shownView(), "feed");
    assert.deepEqual(await activeEntries(), []);
    await page.getByRole("button", { name: "Settings" }).click();
    await page.getByText("Select an event from My Events").waitFor();
  });

  step("collapses the sidebar to icons with tooltips and expands it again", async () => {
    assert.equal(await sidebarWidth(), 240);
    await page.getByRole("button", { name: "Collapse sidebar" }).click();
    await eventually(async () => (await sidebarWidth()) === 60, "the sidebar is 60 pixels wide");
    assert.equal(await page.getByText("Log out", { exact: true }).count(), 0);
    assert.equal(await page.getByTitle("Dashboard").count(), 1);
    await page.getByRole("button", { name: "Expand sidebar" }).click();
    await eventually(async () => (await sidebarWidth()) === 240, "the sidebar is 240 pixels wide");
    await page.getByText("Log out", { exact: true }).waitFor();
  });

  step("returns to the open view after logging out and signing in again", async () => {
    await page.getByRole("button", { name: "Wallet" }).click();
    assert.deepEqual(await activeEntries(), ["Wallet"]);
    await page.getByRole("button", { name: "Log out" }).click();
    await heading("Login/Signup").waitFor();
    await signIn(THIRD);
    assert.equal(await shownView(), "wallet");
    assert.deepEqual(await activeEntries(), ["Wallet"]);
  });
});
