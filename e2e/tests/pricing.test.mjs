// The Pricing and Marketing tabs of an event in Chromium against the real backend with demo data:
// tiers with their sales and rules, a tier delete, promo codes switched and deleted on either tab.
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
const cents = (c) => `$${(c / 100).toLocaleString("en-US", { minimumFractionDigits: 2, maximumFractionDigits: 2 })}`;

/** What a tier row's second line reads. */
const tierLine = (tier) =>
  `${tier.soldCount} sold${tier.capacity ? ` / ${tier.capacity}` : ""} \u00b7 ${(tier.pricingRules ?? []).length} rules`;
const discount = (code) =>
  code.discountType === "percentage" ? `${code.discountValue}% off` : cents(code.discountValue);

const step = (name, body) => it(name, { timeout: STEP_LIMIT_MS }, body);

describe("the pricing and marketing tabs with demo data", () => {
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
  async function expectNoBlockingA11yFindings(view) {
    assert.deepEqual(await blockingA11yFindings(page), [], `axe findings on ${view}`);
  }

  step("shows the first upcoming event's tiers with their sales and rules", async () => {
    await page
      .locator('nav[aria-label="Sidebar"]')
      .getByRole("button", { name: /^My Events/ })
      .click();
    const { events } = (await answers.wait(`GET ${MY_EVENTS_PATH}`)).body;
    const firstCard = main().locator("h3").first();
    const name = await firstCard.innerText();
    eventId = events.find((e) => e.name === name).id;
    await firstCard.click();
    await workspaceTab("Pricing").click();
    assert.equal(await main().getAttribute("data-view"), "event-pricing");
    await main().getByRole("heading", { name: "Pricing", level: 1 }).waitFor();
    const tiers = (await answers.wait(`GET /api/events/${eventId}/pricing/tiers`)).body;
    assert.ok(tiers.length >= 3, "the demo gives the event several tiers");
    assert.ok(
      tiers.some((t) => t.pricingRules.length > 0),
      "and pricing rules",
    );
    const rows = region("Ticket Tiers").locator("li");
    await eventually(async () => (await rows.count()) === tiers.length, "one row per tier");
    for (const [i, tier] of tiers.entries()) {
      const text = await rows.nth(i).innerText();
      assert.ok(text.includes(tier.name), text);
      assert.ok(text.includes(tierLine(tier)), `${text} has ${tierLine(tier)}`);
      assert.ok(text.includes(tier.isActive ? "Active" : "Inactive"), text);
    }
    const codes = (await answers.wait(`GET /api/events/${eventId}/promo-codes`)).body;
    await eventually(
      async () => (await region("Promo Codes").locator("li").count()) === codes.length,
      "the compact code list",
    );
    await expectNoBlockingA11yFindings("the pricing tab");
  });

  step("deletes a tier at once: its row leaves and the list reloads without it", async () => {
    const tiers = (await answers.wait(`GET /api/events/${eventId}/pricing/tiers`)).body;
    const sold = tiers.find((t) => t.soldCount > 0) ?? tiers[0];
    answers.forget(`GET /api/events/${eventId}/pricing/tiers`);
    await region("Ticket Tiers")
      .getByRole("button", { name: `Delete ${sold.name}` })
      .click();
    const deleted = await answers.wait(`DELETE /api/events/${eventId}/pricing/tiers/${sold.id}`);
    assert.equal(deleted.status, 200);
    const reloaded = (await answers.wait(`GET /api/events/${eventId}/pricing/tiers`)).body;
    assert.equal(reloaded.length, tiers.length - 1);
    assert.ok(!reloaded.some((t) => t.id === sold.id));
    await eventually(
      async () => (await region("Ticket Tiers").locator("li").count()) === reloaded.length,
      "the deleted tier's row is gone",
    );
  });

  step("groups the codes on the marketing tab and moves a code switched off", async () => {
    await workspaceTab("Marketing").click();
    await main().getByRole("heading", { name: "Marketing", level: 1 }).waitFor();
    const codes = (await answers.wait(`GET /api/events/${eventId}/promo-codes`)).body;
    const active = codes.filter((c) => c.isActive);
    const inactive = codes.filter((c) => !c.isActive);
    assert.ok(active.length > 0 && inactive.length > 0, "the demo has active and inactive codes");
    await region(`Active (${active.length})`).waitFor();
    await region(`Inactive (${inactive.length})`).waitFor();
    const first = active[0];
    const line = await region(`Active (${active.length})`).locator("li").first().innerText();
    assert.ok(line.includes(first.code) && line.includes(discount(first)), line);
    await expectNoBlockingA11yFindings("the marketing tab");

    answers.forget(`GET /api/events/${eventId}/promo-codes`);
    await main()
      .getByRole("button", { name: `Switch ${first.code} off` })
      .click();
    const switched = await answers.wait(`PATCH /api/events/${eventId}/promo-codes/${first.id}`);
    assert.equal(switched.status, 200);
    await answers.wait(`GET /api/events/${eventId}/promo-codes`);
    await region(`Inactive (${inactive.length + 1})`)
      .getByText(first.code, { exact: true })
      .waitFor();
    if (active.length > 1) await region(`Active (${active.length - 1})`).waitFor();
  });

  step("deletes a code here, and a switch on the pricing tab shows here after the shared list reloads", async () => {
    const codes = (await answers.wait(`GET /api/events/${eventId}/promo-codes`)).body;
    const gone = codes.find((c) => !c.isActive);
    answers.forget(`GET /api/events/${eventId}/promo-codes`);
    await main()
      .getByRole("button", { name: `Delete ${gone.code}` })
      .click();
    const after = (await answers.wait(`GET /api/events/${eventId}/promo-codes`)).body;
    assert.ok(!after.some((c) => c.id === gone.id));
    await eventually(async () => (await main().getByText(gone.code, { exact: true }).count()) === 0, "the code left");

    const revived = after.find((c) => !c.isActive);
    await workspaceTab("Pricing").click();
    answers.forget(`GET /api/events/${eventId}/promo-codes`);
    await region("Promo Codes")
      .getByRole("button", { name: `Switch ${revived.code} on` })
      .click();
    await answers.wait(`GET /api/events/${eventId}/promo-codes`);
    await workspaceTab("Marketing").click();
    const activeNow = (await answers.wait(`GET /api/events/${eventId}/promo-codes`)).body.filter((c) => c.isActive);
    await region(`Active (${activeNow.length})`).getByText(revived.code, { exact: true }).waitFor();
  });
});
