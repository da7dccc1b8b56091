// The interface fetched in pieces, in Chromium against the real backend with demo data: the
// sign-in page runs on the entry scripts alone, a view's script arrives when the view is opened,
// and a view whose script fails to arrive says so and loads on a second try.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { blockingA11yFindings } from "../support/accessibility.mjs";
import { eventually, launchBrowser } from "../support/browser.mjs";
import { signIn } from "../support/sign-in.mjs";
import { startStack } from "../support/stack.mjs";

const SET_UP_LIMIT_MS = 240_000;
const STEP_LIMIT_MS = 60_000;
const ORGANISER = { typed: "5550100100", full: "+15550100100" };

const step = (name, body) => it(name, { timeout: STEP_LIMIT_MS }, body);

describe("the interface loaded in pieces", () => {
  let stack;
  let browser;
  let page;
  /** Paths of every script the page fetched, in order. */
  const scripts = [];

  before(
    async () => {
      stack = await startStack({ serverArgs: ["--demo"] });
      browser = await launchBrowser();
      page = await browser.newPage({ viewport: { width: 1280, height: 800 }, locale: "en-US" });
      page.on("request", (request) => {
        if (request.resourceType() === "script") scripts.push(new URL(request.url()).pathname);
      });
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

  const sidebarEntry = (name) => page.locator('nav[aria-label="Sidebar"]').getByRole("button", { name });
  const fetchedLike = (pattern) => scripts.filter((path) => pattern.test(path));

  step("the sign-in page fetches only the scripts the entry page names", async () => {
    const entryPage = await (await fetch(stack.url)).text();
    const named = [
      ...entryPage.matchAll(/<(?:script[^>]*\ssrc|link[^>]*rel="modulepreload"[^>]*\shref)="([^"]+)"/g),
    ].map((match) => match[1]);
    assert.ok(named.length > 0, "the entry page names its scripts");
    await page.goto(stack.url);
    await page.getByLabel("Phone Number").waitFor();
    // Give anything fetched late (idle work, effects) the chance to show up.
    await page.waitForLoadState("networkidle");
    // Besides those, only the small client that reads stored tokens for the session restore.
    const restoreClient = /^\/assets\/native-bridge-[^/]*\.js$/;
    assert.deepEqual(
      [...new Set(scripts.filter((path) => !restoreClient.test(path)))].sort(),
      [...new Set(named)].sort(),
    );
  });

  step("after sign-in the frame and the start view arrive, other views only when opened", async () => {
    await signIn(stack, page, ORGANISER);
    await page.locator('main[data-view="feed"]').waitFor();
    assert.equal(fetchedLike(/signed-in-frame/).length, 1, "the frame arrived once");
    assert.equal(fetchedLike(/feed-view/).length, 1, "the start view arrived");
    assert.deepEqual(fetchedLike(/wallet-view/), [], "the wallet is not fetched before it is wanted");

    await sidebarEntry("Wallet").click();
    await page.locator('main[data-view="wallet"]').getByText("Wallet", { exact: true }).first().waitFor();
    assert.equal(fetchedLike(/wallet-view/).length, 1, "the wallet's script arrived when it was opened");
  });

  step("a view whose script fails to arrive offers to try again, and then shows", async () => {
    const blocked = /\/assets\/text-blasts-view-[^/]*\.js$/;
    await page.route(blocked, (route) => route.abort("connectionreset"));
    await sidebarEntry("Text Blast").click();
    const alert = page.locator("main").getByRole("alert");
    await alert.waitFor();
    assert.match(await alert.innerText(), /This view could not be loaded/);
    assert.deepEqual(await blockingA11yFindings(page), [], "axe findings on the failed view");

    await page.unroute(blocked);
    await alert.getByRole("button", { name: "Try again" }).click();
    await eventually(
      async () => (await page.locator("main").getByRole("alert").count()) === 0,
      "the failure gives way to the view",
    );
    await page.locator('main[data-view="text-blasts"]').getByRole("heading").first().waitFor();
  });
});
