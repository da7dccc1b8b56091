// Notifications in Chromium against the real backend with demo data: the first 20 with the unread
// count in the heading and the sidebar, marking one by clicking it, and marking all.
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
const LIST = "GET /api/notifications?page=1&limit=20";
const COUNT = "GET /api/notifications/unread-count";

const step = (name, body) => it(name, { timeout: STEP_LIMIT_MS }, body);

describe("notifications with demo data", () => {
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
  const sidebar = () => page.locator('nav[aria-label="Sidebar"]');
  const rows = () => main().getByRole("list", { name: "Notifications" }).getByRole("listitem");
  const markAll = () => main().getByRole("button", { name: "Mark all read" });

  step("lists the first 20 in the backend's order with the unread count", async () => {
    const count = (await answers.wait(COUNT)).body.count;
    assert.ok(count > 0, "the demo organiser has unread notifications");
    await sidebar()
      .getByTestId("unread-count")
      .filter({ hasText: String(count) })
      .waitFor();
    await sidebar()
      .getByRole("button", { name: /^Notifications/ })
      .click();
    const items = (await answers.wait(LIST)).body.items;
    assert.equal(items.length, 20, "the demo has more than one page");
    assert.ok(new Set(items.map((n) => n.type)).size >= 8, "every type is there");
    await eventually(async () => (await rows().count()) === 20, "twenty rows");
    for (const [i, item] of items.entries()) {
      const text = await rows().nth(i).innerText();
      assert.ok(text.includes(item.title), `${text} has ${item.title}`);
      assert.equal(text.includes("Unread"), !item.read, `${item.title} unread mark`);
    }
    await main().getByText(String(count), { exact: true }).waitFor();
    assert.deepEqual(await blockingA11yFindings(page), [], "axe findings on Notifications");
  });

  step("marks one read by clicking it", async () => {
    const before = (await answers.wait(COUNT)).body.count;
    const items = (await answers.wait(LIST)).body.items;
    const index = items.findIndex((n) => !n.read);
    answers.forget(COUNT);
    await rows().nth(index).getByRole("button").click();
    const marked = await answers.wait(`PATCH /api/notifications/${items[index].id}/read`);
    assert.equal(marked.status, 200);
    assert.equal((await answers.wait(COUNT)).body.count, before - 1);
    await eventually(async () => !(await rows().nth(index).innerText()).includes("Unread"), "the row turns read");
  });

  step("marks all read: the count, the pill and the button go", async () => {
    answers.forget(COUNT);
    await markAll().click();
    assert.equal((await answers.wait("POST /api/notifications/read-all")).status, 200);
    assert.equal((await answers.wait(COUNT)).body.count, 0);
    await eventually(async () => (await markAll().count()) === 0, "the button goes");
    await eventually(async () => (await sidebar().getByTestId("unread-count").count()) === 0, "the pill goes");
    for (let i = 0; i < 20; i++) assert.equal((await rows().nth(i).innerText()).includes("Unread"), false);
    assert.deepEqual(await blockingA11yFindings(page), [], "axe findings after marking");
  });
});
