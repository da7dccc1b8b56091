// The Create Event wizard in Chromium against the real backend with demo data: reached from My
// Events, an end before the start flagged on its step, the organiser's venues offered, and a
// publish the server refuses once retried without creating a second event.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { blockingA11yFindings } from "../support/accessibility.mjs";
import { eventually, launchBrowser } from "../support/browser.mjs";
import { recordAnswers } from "../support/answers.mjs";
import { signIn } from "../support/sign-in.mjs";
import { startStack } from "../support/stack.mjs";

const SET_UP_LIMIT_MS = 240_000;
const STEP_LIMIT_MS = 60_000;
const ORGANISER = { typed: "5550100100", full: "+15550100100" };
const EVENT_NAME = "Harbour Lights Test Night";

const step = (name, body) => it(name, { timeout: STEP_LIMIT_MS }, body);

describe("the create event wizard with demo data", () => {
  let stack;
  let browser;
  let page;
  let answers;
  const creates = [];
  const publishes = [];

  before(
    async () => {
      stack = await startStack({ serverArgs: ["--demo"] });
      browser = await launchBrowser();
      page = await browser.newPage({ viewport: { width: 1280, height: 800 }, locale: "en-US" });
      answers = recordAnswers(page);
      page.on("request", (request) => {
        const path = new URL(request.url()).pathname;
        if (request.method() === "POST" && path === "/api/events") creates.push(path);
        if (request.method() === "PATCH" && /^\/api\/events\/\d+$/.test(path)) publishes.push(path);
      });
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
  const button = (name) => main().getByRole("button", { name, exact: true });

  step("opens from My Events and holds an end before the start on the Date & Time step", async () => {
    await page
      .locator('nav[aria-label="Sidebar"]')
      .getByRole("button", { name: /^My Events/ })
      .click();
    await button("New event").click();
    await eventually(async () => (await main().getAttribute("data-view")) === "create-event", "the wizard");
    assert.equal(await button("Next").isDisabled(), true, "no name yet");
    await main().getByLabel("Event Name *").fill(EVENT_NAME);
    await main().getByLabel("Description").fill("Boats, lanterns and a brass band.");
    assert.deepEqual(await blockingA11yFindings(page), [], "axe findings on the first step");
    await button("Next").click();
    await main().getByLabel("Start Date & Time *").fill("2031-06-12T19:00");
    await main().getByLabel("End Date & Time").fill("2031-06-12T18:00");
    assert.equal(await main().getByRole("alert").innerText(), "The end must not be before the start.");
    assert.equal(await button("Next").isDisabled(), true);
    await main().getByLabel("End Date & Time").fill("2031-06-12T23:30");
    assert.equal(await main().getByRole("alert").count(), 0);
    await button("Next").click();
  });

  step("offers the organiser's venues and reviews the draft", async () => {
    const venues = (await answers.wait("GET /api/venues?myVenues=true")).body;
    assert.ok(venues.length > 0, "the demo organiser has venues");
    const options = await main().getByLabel("Venue").locator("option").allInnerTexts();
    assert.deepEqual(options, ["No venue", ...venues.map((v) => v.name)]);
    await main().getByLabel("Venue").selectOption(String(venues[0].id));
    await main().getByLabel("Paid Event").check();
    await main().getByLabel("Door Cover ($)").fill("12.345");
    await main().getByLabel("Max Capacity").fill("150");
    assert.deepEqual(await blockingA11yFindings(page), [], "axe findings on the details step");
    await button("Next").click();
    await main().getByRole("heading", { name: "Review your event" }).waitFor();
    assert.ok((await main().innerText()).includes(EVENT_NAME));
  });

  step("retries only the publish after the server refused it once", async () => {
    let refused = false;
    await page.route(/\/api\/events\/\d+$/, async (route) => {
      if (route.request().method() === "PATCH" && !refused) {
        refused = true;
        await route.fulfill({
          status: 503,
          contentType: "application/json",
          body: JSON.stringify({ message: "The service is busy; try again in a moment" }),
        });
        return;
      }
      await route.fallback();
    });
    await button("Create & Publish").click();
    const alert = main().getByRole("alert");
    await alert.waitFor();
    assert.match(await alert.innerText(), /could not be published\. The service is busy/);
    assert.equal(creates.length, 1);
    const created = (await answers.wait("POST /api/events")).body;
    assert.equal(created.status, "draft");
    assert.equal(created.doorCoverPriceCents, 1235);
    assert.equal(created.maxCapacity, 150);

    await button("Publish").click();
    await main().getByRole("heading", { name: "Event Created!" }).waitFor();
    assert.equal(creates.length, 1, "the retry created no second event");
    assert.deepEqual(publishes, [`/api/events/${created.id}`, `/api/events/${created.id}`]);
    const published = await answers.wait(`PATCH /api/events/${created.id}`);
    assert.equal(published.status, 200);
    assert.equal(published.body.status, "published");
    assert.deepEqual(await blockingA11yFindings(page), [], "axe findings on the success screen");
  });

  step("shows the new event once in My Events", async () => {
    await button("Back to Dashboard").click();
    await eventually(async () => (await main().getAttribute("data-view")) === "dashboard", "the dashboard");
    await page
      .locator('nav[aria-label="Sidebar"]')
      .getByRole("button", { name: /^My Events/ })
      .click();
    await main().getByLabel("Search events").fill("Harbour Lights");
    await eventually(async () => (await main().getByText(EVENT_NAME).count()) === 1, "one card of the new event");
  });
});
