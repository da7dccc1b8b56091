// The administration console in Chromium against the real backend with demo data: each tab as the
// backend answers it, the users search and paging, the verify and block toggles, a delete undone
// within its few seconds; and for the organiser, no Admin entry and a 403 from the backend.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { blockingA11yFindings } from "../support/accessibility.mjs";
import { eventually, launchBrowser } from "../support/browser.mjs";
import { recordAnswers } from "../support/answers.mjs";
import { signIn } from "../support/sign-in.mjs";
import { startStack } from "../support/stack.mjs";

const SET_UP_LIMIT_MS = 240_000;
const STEP_LIMIT_MS = 60_000;
const ADMINISTRATOR = { typed: "5550100999", full: "+15550100999" };
const ORGANISER = { typed: "5550100100", full: "+15550100100" };
const usersPath = (page, search) => `GET /api/admin/users?page=${page}&limit=20${search ? `&search=${search}` : ""}`;

const step = (name, body) => it(name, { timeout: STEP_LIMIT_MS }, body);

describe("the administration console with demo data", () => {
  let stack;
  let browser;
  let page;
  let answers;

  before(
    async () => {
      stack = await startStack({ serverArgs: ["--demo"] });
      browser = await launchBrowser();
      page = await browser.newPage({ viewport: { width: 1400, height: 900 }, locale: "en-US" });
      answers = recordAnswers(page);
      await signIn(stack, page, ADMINISTRATOR);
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
  const tab = (name) => main().getByRole("tab", { name });

  step("opens from the sidebar on the overview with the figures and the moderation history", async () => {
    await page
      .locator('nav[aria-label="Sidebar"]')
      .getByRole("button", { name: /^Admin/ })
      .click();
    const stats = (await answers.wait("GET /api/admin/stats")).body;
    const activity = (await answers.wait("GET /api/admin/activity?limit=20")).body;
    await main().getByText("Admin Panel").waitFor();
    await main().getByText(`${stats.users.newThisWeek} this week`).waitFor();
    await main().getByText(String(stats.users.blocked), { exact: true }).waitFor();
    assert.ok(activity.some((entry) => entry.type === "user_blocked"));
    await main().getByText(activity[0].title).first().waitFor();
    assert.deepEqual(await blockingA11yFindings(page), [], "axe findings on the overview");
  });

  step("lists users, pages and searches from page 1", async () => {
    await tab("Users").click();
    const first = (await answers.wait(usersPath(1))).body;
    await main().getByText(`${first.total} users`).waitFor();
    await main().getByRole("button", { name: "Next page" }).click();
    const second = (await answers.wait(usersPath(2))).body;
    assert.notEqual(second.users[0].id, first.users[0].id);
    await main().getByLabel("Search users").fill("maya");
    const found = (await answers.wait(usersPath(1, "maya"))).body;
    assert.ok(found.users.some((user) => user.userName === "maya_events"));
    await main().getByText("@maya_events").waitFor();
    assert.deepEqual(await blockingA11yFindings(page), [], "axe findings on the users tab");
  });

  step("verifies and blocks a user, and undoes both", async () => {
    const search = main().getByLabel("Search users");
    await search.fill("");
    const listed = (await answers.wait(usersPath(1))).body;
    const target = listed.users.find((user) => user.status === "active" && user.role === "user" && !user.isVerified);
    assert.ok(target, "an active, unverified user on the first page");
    const name = `${target.firstName} ${target.lastName}`;
    const verify = main().getByRole("button", { name: `Verify ${name}` });
    await verify.click();
    const verified = await answers.wait(`PATCH /api/admin/users/${target.id}/verified`);
    assert.equal(verified.status, 200);
    assert.deepEqual(verified.sent, { verified: true });
    await main()
      .getByRole("button", { name: `Remove verification of ${name}` })
      .click();
    await eventually(
      async () =>
        (await main()
          .getByRole("button", { name: `Verify ${name}` })
          .count()) === 1,
      "the verification taken back",
    );
    await main()
      .getByRole("button", { name: `Block ${name}` })
      .click();
    const blocked = await answers.wait(`PATCH /api/admin/users/${target.id}/status`);
    assert.deepEqual(blocked.sent, { status: "blocked" });
    await main()
      .getByRole("button", { name: `Unblock ${name}` })
      .waitFor();
    await main()
      .getByRole("button", { name: `Unblock ${name}` })
      .click();
    await main()
      .getByRole("button", { name: `Block ${name}` })
      .waitFor();
  });

  step("deletes an event after asking and restores it with Undo", async () => {
    await tab("Events").click();
    const events = (await answers.wait("GET /api/admin/events?page=1&limit=20")).body.events;
    const target = events[0];
    await main()
      .getByRole("button", { name: `Delete ${target.name}` })
      .click();
    await page.getByRole("dialog").getByRole("button", { name: "Delete" }).click();
    const deleted = await answers.wait(`DELETE /api/admin/events/${target.id}`);
    assert.equal(deleted.status, 200);
    await page.getByRole("button", { name: "Undo" }).click();
    const restored = await answers.wait(`PATCH /api/admin/events/${target.id}/restore`);
    assert.equal(restored.status, 200);
    await main()
      .getByRole("button", { name: `Delete ${target.name}` })
      .waitFor();
    assert.deepEqual(await blockingA11yFindings(page), [], "axe findings on the events tab");
  });

  step("lists posts as the backend answers them", async () => {
    await tab("Posts").click();
    const posts = (await answers.wait("GET /api/admin/posts?page=1&limit=20")).body.posts;
    assert.ok(posts.length > 0);
    await main().getByText(posts[0].text.slice(0, 30)).first().waitFor();
  });

  step("shows the organiser no Admin entry, and the backend refuses the organiser", async () => {
    const organiserPage = await browser.newPage({ viewport: { width: 1400, height: 900 }, locale: "en-US" });
    await signIn(stack, organiserPage, ORGANISER);
    const sidebar = organiserPage.locator('nav[aria-label="Sidebar"]');
    await sidebar.getByRole("button", { name: /^My Events/ }).waitFor();
    assert.equal(await sidebar.getByRole("button", { name: /^Admin/ }).count(), 0);
    const requested = await fetch(`${stack.url}/api/auth/request-otp`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ phoneNumber: "+15550100101" }),
    });
    if (requested.status === 200) {
      const code = await stack.nextCodeSentTo("+15550100101");
      const session = await (
        await fetch(`${stack.url}/api/auth/verify-otp`, {
          method: "POST",
          headers: { "Content-Type": "application/json" },
          body: JSON.stringify({ phoneNumber: "+15550100101", code }),
        })
      ).json();
      const refused = await fetch(`${stack.url}/api/admin/stats`, {
        headers: { Authorization: `Bearer ${session.accessToken}` },
      });
      assert.equal(refused.status, 403);
    } else {
      assert.fail(`request-otp answered ${requested.status}`);
    }
    await organiserPage.close();
  });
});
