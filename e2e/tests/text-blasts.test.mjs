// Text blasts in Chromium against the real backend with demo data: the cross-event view (count,
// history as the backend answers it, a chip, the confirm dialog's preview, a send) and an event's
// Text Blast tab (count, history, a send at once).
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { blockingA11yFindings } from "../support/accessibility.mjs";
import { eventually, launchBrowser } from "../support/browser.mjs";
import { signIn } from "../support/sign-in.mjs";
import { startStack } from "../support/stack.mjs";
import { recordAnswers } from "../support/answers.mjs";

// Building the interface, starting a sanitizer build of the server and seeding the demo data.
const SET_UP_LIMIT_MS = 240_000;
const STEP_LIMIT_MS = 60_000;

const ORGANISER = { typed: "5550100100", full: "+15550100100" };
const MY_EVENTS_PATH = "/api/events?myEvents=true&limit=100";

const step = (name, body) => it(name, { timeout: STEP_LIMIT_MS }, body);

describe("text blasts with demo data", () => {
  let stack;
  let browser;
  let page;
  let answers;

  before(
    async () => {
      stack = await startStack({ serverArgs: ["--demo"] });
      browser = await launchBrowser();
      page = await browser.newPage({ viewport: { width: 1280, height: 800 }, locale: "en-US" });
      answers = recordAnswers(page);
      await signIn(stack, page, ORGANISER);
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

  const main = () => page.locator("main[data-view]");
  const region = (name) => main().getByRole("region", { name, exact: true });

  step("shows the contacts' count and the history with its counts as the backend answers them", async () => {
    await page
      .locator('nav[aria-label="Sidebar"]')
      .getByRole("button", { name: /^Text Blast/ })
      .click();
    assert.equal(await main().getAttribute("data-view"), "text-blasts");
    const { count } = (await answers.wait("GET /api/text-blasts/recipient-count")).body;
    assert.ok(count > 0, "the demo organiser has contacts");
    await main()
      .getByText(`Send SMS to ${count.toLocaleString("en-US")} contacts across all events`, { exact: true })
      .waitFor();
    const blasts = (await answers.wait("GET /api/text-blasts")).body;
    assert.ok(blasts.some((b) => b.failedCount > 0) && blasts.some((b) => b.eventId === null));
    const entries = region("Message History").locator("li");
    await eventually(async () => (await entries.count()) === blasts.length, "one entry per blast");
    for (const [i, blast] of blasts.entries()) {
      const text = await entries.nth(i).innerText();
      assert.ok(text.includes(`${blast.recipientCount} sent`), text);
      assert.ok(text.includes(`${blast.deliveredCount} delivered`), text);
      assert.equal(text.includes("failed"), blast.failedCount > 0, text);
      assert.ok(text.includes(blast.audienceFilter ?? "All Contacts"), text);
    }
    assert.deepEqual(await blockingA11yFindings(page), [], "axe findings on the text blasts view");
  });

  step("previews a variable in the dialog, sends the text as typed and shows it on top of the history", async () => {
    const { count } = (await answers.wait("GET /api/text-blasts/recipient-count")).body;
    const box = main().getByRole("textbox", { name: "Message" });
    await box.fill("See you soon, ");
    await main().getByRole("button", { name: "First Name" }).click();
    assert.equal(await box.inputValue(), "See you soon, {first_name}");
    await main().getByRole("button", { name: "Send", exact: true }).click();
    const dialog = page.getByRole("dialog", { name: "Confirm Send" });
    await dialog.getByText("See you soon, Alex", { exact: true }).waitFor();
    assert.deepEqual(await blockingA11yFindings(page), [], "axe findings on the confirm dialog");
    answers.forget("GET /api/text-blasts");
    await dialog.getByRole("button", { name: `Send to ${count}` }).click();
    const sent = await answers.wait("POST /api/text-blasts");
    assert.equal(sent.status, 201);
    assert.deepEqual(sent.sent, { message: "See you soon, {first_name}" });
    await main().getByText("Sent!", { exact: true }).waitFor();
    assert.equal(await box.inputValue(), "");
    const reloaded = (await answers.wait("GET /api/text-blasts")).body;
    assert.equal(reloaded[0].id, sent.body.id);
    await eventually(
      async () =>
        (await region("Message History").locator("li").first().innerText()).includes("See you soon, {first_name}"),
      "the new blast heads the history",
    );
  });

  step("an event's Text Blast tab counts its guests, lists its blasts and sends at once", async () => {
    await page
      .locator('nav[aria-label="Sidebar"]')
      .getByRole("button", { name: /^My Events/ })
      .click();
    await answers.wait(`GET ${MY_EVENTS_PATH}`);
    await main().locator("h3").first().click();
    await page
      .locator('nav[aria-label="Event sections"]')
      .getByRole("button", { name: "Text Blast", exact: true })
      .click();
    await main().getByRole("heading", { name: "Event Text Blast", level: 1 }).waitFor();
    const [key, counted] = await answers.match(/^GET \/api\/events\/\d+\/text-blasts\/recipient-count\?audience=all$/);
    const id = key.match(/events\/(\d+)\//)[1];
    await main().getByText(`0/1600 · ${counted.body.count} recipients`, { exact: true }).waitFor();
    const history = (await answers.wait(`GET /api/events/${id}/text-blasts`)).body;
    assert.ok(history.length > 0, "the demo event has blasts");
    const rows = region("History").locator("li");
    await eventually(async () => (await rows.count()) === history.length, "one row per blast");
    assert.deepEqual(await blockingA11yFindings(page), [], "axe findings on the event's text blast tab");

    answers.forget(`GET /api/events/${id}/text-blasts`);
    const box = main().getByRole("textbox", { name: "Message" });
    await box.fill("Doors open\nat 8");
    await main().getByRole("button", { name: "Send", exact: true }).click();
    const sent = await answers.wait(`POST /api/events/${id}/text-blasts`);
    assert.equal(sent.status, 201);
    assert.deepEqual(sent.sent, { message: "Doors open\nat 8", audience: "all" });
    await eventually(async () => (await box.inputValue()) === "", "the text is cleared");
    const reloaded = (await answers.wait(`GET /api/events/${id}/text-blasts`)).body;
    assert.equal(reloaded.length, history.length + 1);
    await eventually(async () => (await rows.first().innerText()).includes("Doors open at 8"), "shown on one line");
  });
});
