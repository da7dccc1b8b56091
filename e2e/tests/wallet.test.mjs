// The wallet in Chromium against the real backend with demo data: the four tiles as the backend
// answers them, the three tabs, and a withdrawal refused in the dialog and then one paid out.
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
const BALANCE = "GET /api/stripe-connect/payouts/balance";
const EARNINGS = "GET /api/stripe-connect/earnings?page=1&limit=20";
const PAYOUTS = "GET /api/stripe-connect/payouts?page=1&limit=20";
const CREATE = "POST /api/stripe-connect/payouts/create";

const dollars = (cents) =>
  `$${(cents / 100).toLocaleString("en-US", { minimumFractionDigits: 2, maximumFractionDigits: 2 })}`;

const step = (name, body) => it(name, { timeout: STEP_LIMIT_MS }, body);

describe("the wallet with demo data", () => {
  let stack;
  let browser;
  let page;
  let answers;
  const payoutRequests = [];

  before(
    async () => {
      stack = await startStack({ serverArgs: ["--demo"] });
      browser = await launchBrowser();
      page = await browser.newPage({ viewport: { width: 1280, height: 800 }, locale: "en-US" });
      answers = recordAnswers(page);
      page.on("request", (request) => {
        if (request.method() === "POST" && request.url().endsWith("/api/stripe-connect/payouts/create")) {
          payoutRequests.push({ body: request.postDataJSON(), key: request.headers()["idempotency-key"] });
        }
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
  const tile = (label) => main().locator("dt", { hasText: label }).locator("xpath=following-sibling::dd");
  const dialog = () => page.getByRole("dialog", { name: "Withdraw Funds" });

  step("shows the account and the four tiles as the backend answers them", async () => {
    await page
      .locator('nav[aria-label="Sidebar"]')
      .getByRole("button", { name: /^Wallet/ })
      .click();
    const balance = (await answers.wait(BALANCE)).body;
    const earnings = (await answers.wait(EARNINGS)).body;
    await main().getByText("Active", { exact: true }).waitFor();
    for (const [label, cents] of [
      ["Available", balance.available[0].amount],
      ["Pending", balance.pending[0].amount],
      ["Total Earned", earnings.summary.totalGross],
      ["Total Fees", earnings.summary.totalPlatformFees],
    ]) {
      assert.ok(cents > 0, `the demo has some ${label}`);
      await eventually(async () => (await tile(label).textContent()) === dollars(cents), `${label} shows ${cents}`);
    }
    const recent = main().getByRole("region", { name: "Recent Activity" }).locator("li");
    await eventually(async () => (await recent.count()) === 10, "ten recent earnings");
    assert.deepEqual(await blockingA11yFindings(page), [], "axe findings on the wallet");
  });

  step("shows a page of earnings and the payouts in every state", async () => {
    await main().getByRole("tab", { name: "Earnings" }).click();
    const earnings = (await answers.wait(EARNINGS)).body;
    const earningRows = main().getByRole("region", { name: "Earnings" }).locator("tbody tr");
    await eventually(async () => (await earningRows.count()) === earnings.earnings.length, "a page of earnings");
    assert.equal(earnings.earnings.length, 20);

    await main().getByRole("tab", { name: "Payouts" }).click();
    const payouts = (await answers.wait(PAYOUTS)).body.payouts;
    const payoutRows = main().getByRole("region", { name: "Payouts" }).locator("tbody tr");
    await eventually(async () => (await payoutRows.count()) === payouts.length, "every payout");
    for (const status of ["paid", "failed", "in_transit", "pending"]) {
      assert.ok(
        payouts.some((payout) => payout.status === status),
        `a ${status} payout`,
      );
      await main().getByRole("region", { name: "Payouts" }).getByText(status, { exact: true }).first().waitFor();
    }
    await main().getByText("Chase ****6789").first().waitFor();
    assert.deepEqual(await blockingA11yFindings(page), [], "axe findings on the payouts");
  });

  step("refuses more than the available balance in the dialog and pays out an accepted amount", async () => {
    const before = (await answers.wait(BALANCE)).body.available[0].amount;
    await main().getByRole("button", { name: "Withdraw" }).click();
    await dialog()
      .getByText(`Available: ${dollars(before)}`)
      .waitFor();
    await dialog().getByText("Visa ****4242").waitFor();
    const amount = dialog().getByLabel("Amount ($)");

    await amount.fill(((before + 100) / 100).toFixed(2));
    await dialog().getByRole("button", { name: "Withdraw" }).click();
    await page.waitForTimeout(300);
    assert.equal(payoutRequests.length, 0, "an amount above the balance is not sent");
    assert.ok(await dialog().isVisible());

    answers.forget(BALANCE);
    answers.forget(PAYOUTS);
    await amount.fill("10.00");
    await dialog().getByRole("button", { name: "Withdraw" }).click();
    const created = await answers.wait(CREATE);
    assert.equal(created.status, 201);
    await dialog().waitFor({ state: "detached" });
    assert.deepEqual(payoutRequests[0].body, { amount: 1000 });
    assert.match(payoutRequests[0].key ?? "", /^[0-9a-f-]{36}$/);

    const after = (await answers.wait(BALANCE)).body.available[0].amount;
    assert.equal(after, before - 1000);
    await eventually(async () => (await tile("Available").textContent()) === dollars(after), "the new balance");
    const payouts = (await answers.wait(PAYOUTS)).body.payouts;
    assert.equal(payouts[0].id, created.body.id);
    await main().getByRole("region", { name: "Payouts" }).locator("tbody tr").first().getByText("$10.00").waitFor();
  });
});
