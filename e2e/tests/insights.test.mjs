// The insight views and the event workspace in Chromium against the real backend with demo data:
// every figure on screen is checked against the answer the backend gave the page.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { blockingA11yFindings } from "../support/accessibility.mjs";
import { eventually, launchBrowser } from "../support/browser.mjs";
import { startStack } from "../support/stack.mjs";

// Building the interface, starting a sanitizer build of the server and seeding the demo data.
const SET_UP_LIMIT_MS = 240_000;
const STEP_LIMIT_MS = 60_000;

const ORGANISER = { typed: "5550100100", full: "+15550100100" };
const ADMINISTRATOR = { typed: "5550100999", full: "+15550100999" };
const WORKSPACE_TABS = [
  "Overview",
  "Analytics",
  "Revenue",
  "Attendees",
  "Check-Ins",
  "Text Blast",
  "Pricing",
  "Team",
  "Marketing",
  "Geofencing",
];
const MY_EVENTS_PATH = "/api/events?myEvents=true&limit=100";
const UNKNOWN_EVENT_ID = 987_654_321;

// The display rules the views follow, applied to the backend's answers.
const compact = (n) =>
  n >= 1e6
    ? `${(n / 1e6).toFixed(1)}M`
    : n >= 1e3
      ? `${(n / 1e3).toFixed(1)}K`
      : n.toLocaleString("en-US", { maximumFractionDigits: 3 });
const cents = (c) => `$${(c / 100).toLocaleString("en-US", { minimumFractionDigits: 2, maximumFractionDigits: 2 })}`;
const percent = (p) => `${p.toFixed(1)}%`;
const ratio = (a, b) => (b > 0 ? (a / b) * 100 : 0);

/** Upcoming until the end (else the start); upcoming earliest first, past latest first. */
function split(events, now) {
  const until = (e) => Date.parse(e.endDate || e.startDate);
  const upcoming = events
    .filter((e) => until(e) >= now)
    .sort((a, b) => Date.parse(a.startDate) - Date.parse(b.startDate));
  const past = events
    .filter((e) => !(until(e) >= now))
    .sort((a, b) => Date.parse(b.startDate) - Date.parse(a.startDate));
  return { upcoming, past };
}

/** Records every JSON answer of the backend to the page, by path and query. */
function recordAnswers(page) {
  const answers = new Map();
  page.on("response", async (response) => {
    const url = new URL(response.url());
    if (!url.pathname.startsWith("/api/") || response.request().method() !== "GET") return;
    const body = await response.json().catch(() => undefined);
    answers.set(url.pathname + url.search, { status: response.status(), body });
  });
  return {
    forget: (path) => answers.delete(path),
    async wait(path) {
      await eventually(() => answers.has(path), `the backend answered ${path}`);
      return answers.get(path).body;
    },
  };
}

async function signIn(stack, page, phone) {
  await page.goto(stack.url);
  await page.getByLabel("Phone Number").pressSequentially(phone.typed);
  await page.getByRole("button", { name: "Continue" }).click();
  const first = page.getByLabel("Digit 1");
  await eventually(() => first.evaluate((box) => box === document.activeElement), "the first code box has the focus");
  await page.keyboard.type(await stack.nextCodeSentTo(phone.full));
  await page.locator("main[data-view]").waitFor();
}

/** Notes whether a spinner or a "..." placeholder is put into the page from now on. */
function watchForLoadingStates() {
  window.__loadingSeen = false;
  const loading = (node) =>
    (node instanceof Element &&
      (node.matches('[aria-label="Loading"]') || node.querySelector('[aria-label="Loading"]') !== null)) ||
    node.textContent === "...";
  new MutationObserver((records) => {
    if (records.some((r) => [...r.addedNodes].some(loading) || (r.type === "characterData" && loading(r.target))))
      window.__loadingSeen = true;
  }).observe(document.querySelector("main"), { childList: true, subtree: true, characterData: true });
}

/** True when the chart's canvas has drawn pixels: a curve, a fill or a grid. */
function chartHasShape(chart) {
  const canvas = chart.querySelector("canvas");
  if (canvas === null || canvas.width === 0) return false;
  const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
  let painted = 0;
  for (let i = 3; i < pixels.length; i += 4) if (pixels[i] > 0) painted += 1;
  return painted > canvas.width;
}

const step = (name, body) => it(name, { timeout: STEP_LIMIT_MS }, body);

describe("the insight views and the event workspace with demo data", () => {
  let stack;
  let browser;
  let page;
  let answers;
  const chartCodeRequests = [];
  /** Each event's statistics as the dashboard's one request answered them, by event id. */
  const batchStats = new Map();

  before(
    async () => {
      stack = await startStack({ serverArgs: ["--demo"] });
      browser = await launchBrowser();
      page = await browser.newPage({ viewport: { width: 1280, height: 800 }, locale: "en-US" });
      answers = recordAnswers(page);
      page.on("request", (request) => {
        if (/\/assets\/chart-canvas[^/]*\.js$/.test(request.url())) chartCodeRequests.push(request.url());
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

  // The My Events entry's name carries its event count.
  const sidebarEntry = (name) =>
    page.locator('nav[aria-label="Sidebar"]').getByRole("button", { name: new RegExp(`^${name}`) });
  const shownView = () => page.locator("main[data-view]").getAttribute("data-view");
  const stat = (label) => page.locator(`[data-stat="${label}"]`).innerText();
  const metricValue = (id) => page.locator(`[data-metric="${id}"] [data-value]`).innerText();
  const total = (label) => page.locator(`[data-total="${label}"]`).innerText();
  const rangeButton = (code) =>
    page.getByRole("group", { name: "Time range" }).getByRole("button", { name: code, exact: true });
  const workspaceTab = (name) =>
    page.locator('nav[aria-label="Event sections"]').getByRole("button", { name, exact: true });
  const heroValue = () => page.getByTestId("hero-value").innerText();
  async function expectNoBlockingA11yFindings(view) {
    assert.deepEqual(await blockingA11yFindings(page), [], `axe findings on ${view}`);
  }
  async function untilShown(locatorText, expected, what) {
    await eventually(async () => (await locatorText()) === expected || (await locatorText()), what);
  }

  step("shows the dashboard's six tiles and event list as the backend sums them", async () => {
    answers.forget(MY_EVENTS_PATH);
    await sidebarEntry("Dashboard").click();
    const { events } = await answers.wait(MY_EVENTS_PATH);
    assert.ok(events.length > 0, "the demo organiser has events");
    // One request answers the statistics of every event.
    const batch = await answers.wait(
      `/api/analytics/marketing-stats?eventIds=${encodeURIComponent(events.map((e) => e.id).join(","))}`,
    );
    assert.deepEqual(batch.unavailable, [], "the organiser may read every event of theirs");
    const perEvent = batch.stats;
    assert.deepEqual(
      perEvent.map((stats) => stats.eventId),
      events.map((e) => e.id),
    );
    for (const stats of perEvent) batchStats.set(stats.eventId, stats);
    const sum = (field) => perEvent.reduce((n, stats) => n + (stats?.[field] ?? 0), 0);
    const rsvps = sum("totalRSVPs");
    const unique = sum("uniqueVisitors");
    const expected = {
      "Total Events": compact(events.length),
      "Total RSVPs": compact(rsvps),
      "Total Views": compact(sum("eventLinkViews")),
      "Check-Ins": compact(sum("totalCheckIns")),
      "Unique Visitors": compact(unique),
      "Engagement Rate": percent(unique === 0 ? 0 : Math.round((rsvps / unique) * 1000) / 10),
    };
    await untilShown(() => stat("Total Events"), expected["Total Events"], "the tiles are loaded");
    for (const [label, value] of Object.entries(expected)) assert.equal(await stat(label), value, label);

    assert.equal(await page.getByTestId("dashboard-event-count").innerText(), `${events.length} events`);
    const rows = page.locator('section[aria-labelledby="dashboard-events"] button');
    assert.equal(await rows.count(), events.length);
    const first = await rows.first().innerText();
    assert.match(
      first,
      new RegExp(`${events[0].name}[\\s\\S]*${events[0].attendeeCount ?? 0} RSVPs[\\s\\S]*${events[0].status}`),
    );
    await expectNoBlockingA11yFindings("the dashboard");
    assert.deepEqual(chartCodeRequests, [], "sign-in and the dashboard leave the chart code unloaded");
  });

  step("derives the analytics metrics from the series and draws the hero chart", async () => {
    const path = "/api/analytics/dashboard/timeseries?range=1M";
    answers.forget(path);
    await sidebarEntry("Analytics").click();
    const { totals } = await answers.wait(path);
    await untilShown(heroValue, compact(totals.views), "the hero shows the views total");
    const expected = {
      views: compact(totals.views),
      unique: compact(totals.uniqueVisitors),
      rsvps: compact(totals.rsvps),
      checkins: compact(totals.checkIns),
      "ci-rate": percent(ratio(totals.checkIns, totals.rsvps)),
      "conv-rate": percent(ratio(totals.rsvps, totals.uniqueVisitors)),
      events: compact(totals.newEvents),
      rpe: (totals.newEvents > 0 ? totals.rsvps / totals.newEvents : 0).toFixed(1),
    };
    for (const [id, value] of Object.entries(expected)) assert.equal(await metricValue(id), value, id);
    const chart = page.getByRole("img", { name: "Total Views chart" });
    await eventually(() => chart.evaluate(chartHasShape), "the hero chart has drawn its curve");
    assert.equal(chartCodeRequests.length, 1, "the chart code is loaded once, with the first chart");
    await expectNoBlockingA11yFindings("analytics");
  });

  step("asks for the chosen range and shows an earlier range's numbers at once on returning", async () => {
    const monthViews = await heroValue();
    const weekPath = "/api/analytics/dashboard/timeseries?range=1W";
    const weekRequest = page.waitForRequest((r) => r.url().endsWith(weekPath));
    await rangeButton("1W").click();
    await weekRequest;
    const week = await answers.wait(weekPath);
    await untilShown(heroValue, compact(week.totals.views), "the hero shows the week's views");

    await page.evaluate(watchForLoadingStates);
    const monthRequest = page.waitForResponse((r) => r.url().endsWith("/api/analytics/dashboard/timeseries?range=1M"));
    await rangeButton("1M").click();
    assert.equal(await heroValue(), monthViews, "the cached month is shown at once");
    await monthRequest;
    assert.equal(await page.evaluate(() => window.__loadingSeen), false, "no spinner or placeholder while refreshing");
    assert.equal(await rangeButton("1M").getAttribute("aria-pressed"), "true");
  });

  step("shows the revenue totals and says when a metric has no series", async () => {
    const path = "/api/analytics/revenue/timeseries?range=1M";
    answers.forget(path);
    await sidebarEntry("Revenue").click();
    const { totals } = await answers.wait(path);
    await untilShown(() => total("Gross"), cents(totals.grossRevenue ?? 0), "the strip is loaded");
    assert.equal(await total("Fees"), cents(totals.platformFees ?? 0));
    assert.equal(await total("Net"), cents(totals.netRevenue ?? 0));
    assert.equal(await metricValue("net"), cents(totals.netRevenue ?? 0));
    assert.equal(await metricValue("txns"), compact(totals.transactionCount ?? 0));
    await expectNoBlockingA11yFindings("revenue");
    await page.locator('[data-metric="avg-event"]').click();
    await page.getByText("No data for this metric").waitFor();
  });

  let opened;

  step("splits My Events into upcoming and past, searches one list and opens a card", async () => {
    await sidebarEntry("My Events").click();
    const { events } = await answers.wait(MY_EVENTS_PATH);
    const { upcoming, past } = split(events, Date.now());
    const listButton = (name) =>
      page.getByRole("group", { name: "Event list" }).getByRole("button", { name: new RegExp(`^${name}`) });
    const cardNames = () => page.locator("main h3").allInnerTexts();
    await page.getByText(`${events.length} events`, { exact: true }).waitFor();
    assert.equal(await listButton("Upcoming").innerText(), `Upcoming ${upcoming.length}`);
    assert.equal(await listButton("Past").innerText(), `Past ${past.length}`);
    assert.deepEqual(
      await cardNames(),
      upcoming.map((e) => e.name),
    );
    await expectNoBlockingA11yFindings("My Events");

    await listButton("Past").click();
    assert.deepEqual(
      await cardNames(),
      past.map((e) => e.name),
    );
    const withPlace = past.find((e) => e.location);
    const term = withPlace.location.split(",")[0].slice(-5).toUpperCase();
    await page.getByPlaceholder("Search events...").fill(term);
    const found = past.filter((e) => `${e.name}\n${e.location ?? ""}`.toLowerCase().includes(term.toLowerCase()));
    assert.deepEqual(
      await cardNames(),
      found.map((e) => e.name),
      `searching for ${term}`,
    );
    assert.equal(await listButton("Upcoming").innerText(), `Upcoming ${upcoming.length}`, "counts ignore the search");
    await page.getByPlaceholder("Search events...").fill("no event is called this");
    await page.getByText("No events found").waitFor();

    await page.getByPlaceholder("Search events...").fill("");
    await listButton("Upcoming").click();
    opened = upcoming[0] ?? past[0];
    await page.locator("main h3", { hasText: opened.name }).first().click();
    assert.equal(await shownView(), "event-overview");
    await page.getByRole("heading", { name: opened.name, level: 1 }).waitFor();
  });

  step("shows the event overview with the event's statistics", async () => {
    // The dashboard's one answer already holds this event's figures; the overview shows them.
    const stats = batchStats.get(opened.id);
    assert.ok(stats !== undefined, "the dashboard's answer held the opened event");
    assert.deepEqual(await page.locator('nav[aria-label="Event sections"] button').allInnerTexts(), WORKSPACE_TABS);
    assert.equal(await workspaceTab("Overview").getAttribute("aria-current"), "page");
    await untilShown(() => stat("Views"), compact(stats.eventLinkViews ?? 0), "the overview's statistics");
    assert.equal(await stat("RSVPs"), compact(stats.totalRSVPs ?? opened.attendeeCount ?? 0));
    assert.equal(await stat("Check-Ins"), compact(stats.totalCheckIns ?? 0));
    assert.equal(await stat("Conversion"), percent(stats.conversionRate ?? 0));
    await expectNoBlockingA11yFindings("the event overview");
  });

  step("opens the event's analytics on 1M again after leaving the tab", async () => {
    const path = `/api/analytics/events/${opened.id}/timeseries?range=1M`;
    answers.forget(path);
    await workspaceTab("Analytics").click();
    assert.equal(await shownView(), "event-analytics");
    const { totals } = await answers.wait(path);
    await untilShown(() => metricValue("views"), compact(totals.views), "the event's views");
    assert.equal(await metricValue("conv"), percent(totals.conversionRate ?? 0));
    assert.equal(await metricValue("ci-rate"), percent(ratio(totals.checkIns, totals.rsvps)));
    await expectNoBlockingA11yFindings("the event analytics");

    await rangeButton("1W").click();
    await workspaceTab("Overview").click();
    await workspaceTab("Analytics").click();
    assert.equal(await rangeButton("1M").getAttribute("aria-pressed"), "true");
  });

  step("shows the event's revenue totals and moves between the remaining tabs", async () => {
    const path = `/api/analytics/events/${opened.id}/revenue/timeseries?range=1M`;
    answers.forget(path);
    await workspaceTab("Revenue").click();
    const { totals } = await answers.wait(path);
    await untilShown(() => total("Gross"), cents(totals.grossRevenue ?? 0), "the event's revenue strip");
    assert.equal(await total("Fees"), cents(totals.platformFees ?? 0));
    assert.equal(await total("Net"), cents(totals.netRevenue ?? 0));
    assert.equal(await total("Transactions"), compact(totals.transactionCount ?? 0));
    await expectNoBlockingA11yFindings("the event revenue");

    await workspaceTab("Geofencing").click();
    assert.equal(await shownView(), "event-geofencing");
    assert.equal(await workspaceTab("Geofencing").getAttribute("aria-current"), "page");
    assert.equal(await workspaceTab("Revenue").getAttribute("aria-current"), null);
  });

  step('says "Event not found" for an event id the backend does not know', async () => {
    // A second user whose list, as the page receives it, carries an event the backend has never had.
    const other = await browser.newPage({ viewport: { width: 1280, height: 800 }, locale: "en-US" });
    try {
      await other.route(`**${MY_EVENTS_PATH}`, async (route) => {
        const answer = await (await route.fetch()).json();
        const ghost = {
          id: UNKNOWN_EVENT_ID,
          name: "Ghost Event",
          startDate: new Date(Date.now() + 86_400_000).toISOString(),
          status: "published",
        };
        await route.fulfill({ json: { ...answer, events: [...(answer.events ?? []), ghost] } });
      });
      const refused = other.waitForResponse((r) => r.url().endsWith(`/api/events/${UNKNOWN_EVENT_ID}`));
      await signIn(stack, other, ADMINISTRATOR);
      await other
        .locator('nav[aria-label="Sidebar"]')
        .getByRole("button", { name: /^My Events/ })
        .click();
      await other.locator("main h3", { hasText: "Ghost Event" }).click();
      assert.equal((await refused).status(), 404);
      await other.getByText("Event not found").waitFor();
    } finally {
      await other.close();
    }
  });
});
