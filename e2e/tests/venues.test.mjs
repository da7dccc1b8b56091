// My Venues in Chromium against the real backend with demo data: one row per venue with its logo
// and event count, a venue's events with their RSVPs, and a venue found by search opened on its
// full detail.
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

const step = (name, body) => it(name, { timeout: STEP_LIMIT_MS }, body);

describe("my venues with demo data", () => {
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

  step("lists every venue with its logo, address and event count", async () => {
    await page
      .locator('nav[aria-label="Sidebar"]')
      .getByRole("button", { name: /^My Venues/ })
      .click();
    const venues = (await answers.wait("GET /api/venues?myVenues=true")).body;
    assert.ok(venues.length >= 2, "the demo has several venues");
    const rows = main().getByRole("list", { name: "Venues" }).locator("li");
    await eventually(async () => (await rows.count()) === venues.length, "one row per venue");
    for (const [i, venue] of venues.entries()) {
      const row = rows.nth(i);
      const text = await row.innerText();
      assert.ok(text.includes(venue.name), text);
      assert.ok(venue.eventCount > 0, `${venue.name} has events`);
      assert.ok(text.includes(`${venue.eventCount} events`), text);
      assert.equal(await row.locator("img").getAttribute("src"), venue.logo.url);
      await eventually(
        async () => row.locator("img").evaluate((img) => img.complete && img.naturalWidth > 0),
        `${venue.name}'s logo loads`,
      );
    }
    assert.deepEqual(await blockingA11yFindings(page), [], "axe findings on My Venues");
  });

  step("shows a venue's events with their RSVPs and leads back", async () => {
    const venues = (await answers.wait("GET /api/venues?myVenues=true")).body;
    const venue = venues[0];
    await main()
      .getByRole("button", { name: new RegExp(venue.name) })
      .click();
    const events = (await answers.wait(`GET /api/venues/${venue.id}/events`)).body;
    assert.ok(events.length > 0);
    await main().getByRole("heading", { name: "Venue Events" }).waitFor();
    const rows = main().locator("li");
    await eventually(async () => (await rows.count()) === events.length, "one row per event");
    for (const [i, event] of events.entries()) {
      const text = await rows.nth(i).innerText();
      assert.ok(text.includes(event.name) && text.includes(`${event.attendeeCount ?? 0} RSVPs`), text);
    }
    assert.deepEqual(await blockingA11yFindings(page), [], "axe findings on the venue's events");
    await main().getByRole("button", { name: "Back to venues" }).click();
    await main().getByRole("list", { name: "Venues" }).waitFor();
  });

  step("opens a venue found by search on its detail, with its address and events", async () => {
    const venues = (await answers.wait("GET /api/venues?myVenues=true")).body;
    const venue = venues.find((v) => v.address && v.city) ?? venues[0];
    await page
      .locator('nav[aria-label="Sidebar"]')
      .getByRole("button", { name: /^Search/ })
      .click();
    await main().getByLabel("Search events, venues, people").fill(venue.name);
    const results = main().getByRole("list", { name: "Search results" });
    const escaped = venue.name.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
    // A venue's row: its name first and the kind's word last (an event there names it in between).
    await results.getByRole("button", { name: new RegExp(`^${escaped}.*Venue$`) }).click();

    const detail = (await answers.wait(`GET /api/venues/${venue.id}`)).body;
    await main().getByRole("heading", { name: venue.name }).waitFor();
    const address = [detail.address, detail.city, detail.state].filter((part) => part).join(", ");
    assert.ok(address !== "" && (await main().innerText()).includes(address), `the full address ${address}`);
    if (detail.description) assert.ok((await main().innerText()).includes(detail.description));
    const events = (await answers.wait(`GET /api/venues/${venue.id}/events`)).body;
    assert.ok(events.length > 0, "every demo venue has events");
    await main().getByRole("heading", { name: "Events at this venue" }).waitFor();
    await eventually(async () => (await main().locator("li").count()) === events.length, "one row per event");
    assert.deepEqual(await blockingA11yFindings(page), [], "axe findings on the venue's detail");

    await main().getByRole("button", { name: "← Back to venues" }).click();
    await main().getByRole("heading", { name: "My Venues" }).waitFor();
    assert.equal(
      await main()
        .getByRole("button", { name: new RegExp(venue.name) })
        .count(),
      1,
      "back on the grid",
    );
  });
});
