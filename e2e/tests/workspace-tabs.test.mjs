// The Attendees, Check-Ins and Geofencing tabs of an event in Chromium against the real backend with
// demo data: paging, the status filter and search, the shared check-ins page, the door decision
// switch, the list exported as CSV, and a geofence switched and deleted.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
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
const PAGE_SIZE = 30;

const step = (name, body) => it(name, { timeout: STEP_LIMIT_MS }, body);

describe("the attendees, check-ins and geofencing tabs with demo data", () => {
  let stack;
  let browser;
  let page;
  let answers;
  let eventId;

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
  const workspaceTab = (name) =>
    page.locator('nav[aria-label="Event sections"]').getByRole("button", { name, exact: true });
  const region = (name) => main().getByRole("region", { name, exact: true });
  const attendeesPath = (query) => `GET /api/events/${eventId}/attendees?${query}`;
  async function expectNoBlockingA11yFindings(view) {
    assert.deepEqual(await blockingA11yFindings(page), [], `axe findings on ${view}`);
  }

  step("lists the first event's guests with their counts and pages through them", async () => {
    await page
      .locator('nav[aria-label="Sidebar"]')
      .getByRole("button", { name: /^My Events/ })
      .click();
    await main().locator("h3").first().click();
    await workspaceTab("Attendees").click();
    const [firstKey] = await answers.match(/^GET \/api\/events\/[^/]+\/attendees\?page=1&limit=30$/);
    eventId = firstKey.split("/")[3];
    assert.equal(await main().getAttribute("data-view"), "event-attendees");
    await main().getByRole("heading", { name: "Attendees", level: 1 }).waitFor();

    const first = (await answers.wait(attendeesPath(`page=1&limit=${PAGE_SIZE}`))).body;
    assert.ok(first.total > PAGE_SIZE, "the demo gives the event more than one page of guests");
    await main().getByText(`${first.total} total`, { exact: true }).waitFor();
    const rows = region("Attendee list").locator("li");
    await eventually(async () => (await rows.count()) === first.attendees.length, "one row per guest");
    const firstRow = await rows.first().innerText();
    assert.ok(firstRow.includes(`${first.attendees[0].firstName} ${first.attendees[0].lastName}`), firstRow);
    await expectNoBlockingA11yFindings("the attendees tab");

    await main().getByRole("button", { name: "Next page" }).click();
    const second = (await answers.wait(attendeesPath(`page=2&limit=${PAGE_SIZE}`))).body;
    await main().getByText("Page 2", { exact: true }).waitFor();
    await eventually(
      async () => (await rows.first().innerText()).includes(second.attendees[0].firstName),
      "the second page's rows",
    );
  });

  step("filters by status back on page 1 and searches on the server", async () => {
    await main().getByRole("button", { name: "Checked In", exact: true }).click();
    const checkedIn = (await answers.wait(attendeesPath(`page=1&limit=${PAGE_SIZE}&status=checked_in`))).body;
    assert.ok(
      checkedIn.attendees.every((a) => a.status === "checked_in"),
      "the server filtered",
    );
    if (checkedIn.total > PAGE_SIZE) await main().getByText("Page 1", { exact: true }).waitFor();

    const wanted = checkedIn.attendees[0];
    assert.ok(wanted, "the demo has checked-in guests");
    const box = main().getByRole("searchbox", { name: "Search attendees" });
    await box.fill(wanted.lastName);
    await box.press("Enter");
    const query = new URLSearchParams({ search: wanted.lastName }).toString();
    const found = (await answers.wait(attendeesPath(`page=1&limit=${PAGE_SIZE}&${query}&status=checked_in`))).body;
    assert.ok(found.attendees.some((a) => a.id === wanted.id));
    await main().getByText(`${found.total} total`, { exact: true }).waitFor();
  });

  step("exports the searched and filtered list as CSV through the browser's download", async () => {
    const wanted = (await answers.wait(attendeesPath(`page=1&limit=${PAGE_SIZE}&status=checked_in`))).body.attendees[0];
    const [download] = await Promise.all([
      page.waitForEvent("download"),
      main().getByRole("button", { name: "Export CSV" }).click(),
    ]);
    const asked = await answers.wait(`POST /api/events/${eventId}/attendees/export`);
    assert.equal(asked.status, 200);
    assert.equal(download.suggestedFilename(), asked.body.fileName);
    const text = await readFile(await download.path(), "utf8");
    assert.ok(text.startsWith("\uFEFF"), "marked as UTF-8 for spreadsheets");
    const lines = text
      .slice(1)
      .split("\r\n")
      .filter((line) => line !== "");
    assert.equal(lines[0], "First name,Last name,Username,Status,Tags,Registered (UTC),Checked in (UTC),Phone,Email");
    assert.equal(lines.length - 1, asked.body.rows, "every matching guest, on every page");
    assert.ok(
      lines.slice(1).every((line) => line.includes(",checked_in,")),
      "the status filter held",
    );
    assert.ok(
      lines.slice(1).some((line) => line.includes(wanted.lastName)),
      "the searched guest is there",
    );
    await main().getByText(`Saved ${asked.body.fileName}`, { exact: true }).waitFor();
    await expectNoBlockingA11yFindings("the attendees tab after an export");
  });

  step("shows the admitted guests from the same page and the turned-away ones", async () => {
    await workspaceTab("Check-Ins").click();
    await main().getByRole("heading", { name: "Check-Ins", level: 1 }).waitFor();
    const admitted = (await answers.wait(attendeesPath(`page=1&limit=${PAGE_SIZE}&status=checked_in`))).body;
    const rows = region("Guests").locator("li");
    await eventually(
      async () => (await rows.count()) === admitted.attendees.length,
      "the first page of admitted guests",
    );
    assert.ok((await rows.first().innerText()).includes("checked in"));
    await expectNoBlockingA11yFindings("the check-ins tab");

    await main().getByRole("button", { name: "Denied", exact: true }).click();
    const denied = (await answers.wait(attendeesPath(`page=1&limit=${PAGE_SIZE}&status=rejected`))).body;
    if (denied.attendees.length === 0) {
      await main().getByText("No denied guests", { exact: true }).waitFor();
    } else {
      await eventually(async () => (await rows.count()) === denied.attendees.length, "the turned-away guests");
    }
  });

  step("switches a geofence off and deletes another", async () => {
    await workspaceTab("Geofencing").click();
    await main().getByRole("heading", { name: "Geofencing", level: 1 }).waitFor();
    const listPath = `GET /api/geofences?eventId=${eventId}`;
    const zones = (await answers.wait(listPath)).body;
    const active = zones.filter((z) => z.enabled);
    assert.ok(active.length > 0 && active.length < zones.length, "the demo has zones on and off");
    const countText = (n) => `${n} active zone${n === 1 ? "" : "s"}`;
    await main().getByText(countText(active.length), { exact: true }).waitFor();
    await eventually(
      async () => (await region("Geofence zones").locator("li").count()) === zones.length,
      "one row per zone",
    );
    await expectNoBlockingA11yFindings("the geofencing tab");

    answers.forget(listPath);
    await main()
      .getByRole("button", { name: `Switch off ${active[0].name}` })
      .click();
    assert.equal((await answers.wait(`PATCH /api/geofences/${active[0].id}/toggle`)).status, 200);
    await answers.wait(listPath);
    await main()
      .getByText(countText(active.length - 1), { exact: true })
      .waitFor();

    const gone = zones.find((z) => !z.enabled);
    answers.forget(listPath);
    await main()
      .getByRole("button", { name: `Delete ${gone.name}` })
      .click();
    assert.equal((await answers.wait(`DELETE /api/geofences/${gone.id}`)).status, 200);
    const after = (await answers.wait(listPath)).body;
    assert.ok(!after.some((z) => z.id === gone.id));
    await eventually(
      async () => (await region("Geofence zones").locator("li").count()) === zones.length - 1,
      "the deleted zone's row is gone",
    );
  });
});
