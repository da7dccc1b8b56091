// The Team tab of an event in Chromium against the real backend with demo data: members in several
// roles with the owner marked, pending invitations, the roles, a removal and a withdrawal.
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

const memberName = (m) => [m.firstName, m.lastName].filter(Boolean).join(" ") || `User #${m.userId}`;
/** The header's counts, blanks left out, as the statistics should make them read. */
const counts = (s) => `${s.totalMembers}members${s.pendingInvitations}pending${s.totalRoles}roles`;

const step = (name, body) => it(name, { timeout: STEP_LIMIT_MS }, body);

describe("the team tab with demo data", () => {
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
  const headerCounts = async () => (await main().locator("[data-team-counts]").innerText()).replace(/\s+/g, "");
  const membersPath = () => `GET /api/events/${eventId}/team/members?limit=100`;
  const statsPath = () => `GET /api/events/${eventId}/team/stats`;
  const invitationsPath = () => `GET /api/events/${eventId}/team/invitations?limit=100`;

  step("shows the first event's team: members in several roles, the owner, invitations and roles", async () => {
    await page
      .locator('nav[aria-label="Sidebar"]')
      .getByRole("button", { name: /^My Events/ })
      .click();
    const { events } = (await answers.wait(`GET ${MY_EVENTS_PATH}`)).body;
    const firstCard = main().locator("h3").first();
    const name = await firstCard.innerText();
    eventId = events.find((e) => e.name === name).id;
    await firstCard.click();
    await workspaceTab("Team").click();
    assert.equal(await main().getAttribute("data-view"), "event-team");
    await main().getByRole("heading", { name: "Team", level: 1 }).waitFor();

    const { members } = (await answers.wait(membersPath())).body;
    assert.ok(new Set(members.map((m) => m.roleName)).size >= 3, "the demo team has several roles");
    const rows = region("Members").locator("li");
    await eventually(async () => (await rows.count()) === members.length, "one row per member");
    for (const [i, member] of members.entries()) {
      const row = rows.nth(i);
      const text = await row.innerText();
      assert.ok(text.includes(memberName(member)) && text.includes(member.roleName), text);
      assert.equal(await row.getByRole("button").count(), member.isOwner ? 0 : 1, text);
    }
    const stats = (await answers.wait(statsPath())).body;
    assert.ok(stats.pendingInvitations >= 2, "the demo has invitations waiting");
    await eventually(async () => (await headerCounts()) === counts(stats), "the counts");
    const { invitations } = (await answers.wait(invitationsPath())).body;
    const pending = invitations.filter((i) => i.status === "pending");
    assert.ok(invitations.length > pending.length, "answered invitations exist too and are not shown");
    await eventually(
      async () => (await region("Pending Invitations").locator("li").count()) === pending.length,
      "one row per pending invitation",
    );
    const roles = (await answers.wait(`GET /api/events/${eventId}/team/roles`)).body;
    await eventually(async () => (await region("Roles").locator("li").count()) === roles.length, "one row per role");
    assert.equal(await region("Roles").getByText("Default", { exact: true }).count(), 3);
    assert.deepEqual(await blockingA11yFindings(page), [], "axe findings on the team tab");
  });

  step("removes a member at once: the list and the counts reload, the roles keep their counts", async () => {
    const { members } = (await answers.wait(membersPath())).body;
    const gone = members.find((m) => !m.isOwner);
    const rolesBefore = await region("Roles").innerText();
    answers.forget(membersPath());
    answers.forget(statsPath());
    await region("Members")
      .getByRole("button", { name: `Remove ${memberName(gone)}` })
      .click();
    const removed = await answers.wait(`DELETE /api/events/${eventId}/team/members/${gone.id}`);
    assert.equal(removed.status, 200);
    const reloaded = (await answers.wait(membersPath())).body.members;
    assert.equal(reloaded.length, members.length - 1);
    const stats = (await answers.wait(statsPath())).body;
    await eventually(async () => (await region("Members").locator("li").count()) === reloaded.length, "row gone");
    await eventually(async () => (await headerCounts()) === counts(stats), "count");
    assert.equal(await region("Roles").innerText(), rolesBefore);
  });

  step("withdraws a pending invitation: it leaves the panel and the pending count drops", async () => {
    const { invitations } = (await answers.wait(invitationsPath())).body;
    const pending = invitations.filter((i) => i.status === "pending");
    const gone = pending[0];
    const who = gone.email || `User #${gone.inviteeUserId}`;
    answers.forget(invitationsPath());
    answers.forget(statsPath());
    await region("Pending Invitations")
      .getByRole("button", { name: `Withdraw the invitation of ${who}` })
      .click();
    const withdrawn = await answers.wait(`DELETE /api/events/${eventId}/team/invitations/${gone.id}`);
    assert.equal(withdrawn.status, 200);
    const stats = (await answers.wait(statsPath())).body;
    assert.equal(stats.pendingInvitations, pending.length - 1);
    await eventually(
      async () => (await region("Pending Invitations").locator("li").count()) === pending.length - 1,
      "the invitation's row is gone",
    );
    await eventually(async () => (await headerCounts()) === counts(stats), "count");
  });
});
