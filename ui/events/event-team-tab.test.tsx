import { QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { installFakeFetch, jsonAnswer, routes } from "../backend/testing/fake-fetch";
import { appQueryCache } from "../frame/query-cache";
import { EventTeamTab } from "./event-team-tab";

afterEach(() => {
  cleanup();
  appQueryCache.clear();
});

const OWNER = {
  id: 1,
  userId: 10,
  firstName: "Ana",
  lastName: "Ruiz",
  email: "ana@example.com",
  roleName: "Owner",
  isOwner: true,
};
const DOOR = { id: 2, userId: 11, firstName: "", lastName: "Okafor", roleName: "Door staff", isOwner: false };
const NAMELESS = { id: 3, userId: 12, roleName: "Manager", isOwner: false };
const ROLES = [
  { id: 5, name: "Owner", memberCount: 1, isDefault: true },
  { id: 6, name: "Door staff", memberCount: 1, isDefault: true },
  { id: 7, name: "Bar", memberCount: 1, isDefault: false },
];

type Table = Parameters<typeof routes>[0];

function showTeam(table: Table) {
  const requests = installFakeFetch(routes(table));
  render(
    <QueryClientProvider client={appQueryCache}>
      <EventTeamTab eventId={7} />
    </QueryClientProvider>,
  );
  return requests;
}

/** The header's three counts as one text, once they are shown. */
const counts = () => document.querySelector("[data-team-counts]")?.textContent ?? "";

const rowOf = (text: string) => {
  const row = screen.getByText(text).closest("li");
  if (row === null) throw new Error(`no row with ${text}`);
  return row;
};

describe("the team tab", () => {
  it("names members by what they have, marks the owner and offers no removal for them", async () => {
    showTeam({
      "GET /api/events/7/team/members?limit=100": jsonAnswer(200, { members: [OWNER, DOOR, NAMELESS] }),
      "GET /api/events/7/team/roles": jsonAnswer(200, ROLES),
      "GET /api/events/7/team/invitations?limit=100": jsonAnswer(200, { invitations: [] }),
      "GET /api/events/7/team/stats": jsonAnswer(200, { totalMembers: 3, pendingInvitations: 0, totalRoles: 3 }),
    });
    await screen.findByText("Ana Ruiz");
    expect(screen.getByText("ana@example.com")).toBeDefined();
    // The role's grey badge and the amber owner's badge.
    expect(within(rowOf("Ana Ruiz")).getAllByText("Owner")).toHaveLength(2);
    expect(within(rowOf("Ana Ruiz")).queryByRole("button")).toBeNull();

    expect(within(rowOf("Okafor")).getByText("O")).toBeDefined();
    expect(within(rowOf("Okafor")).getByRole("button", { name: "Remove Okafor" })).toBeDefined();
    expect(within(rowOf("User #12")).getByText("?")).toBeDefined();

    await waitFor(() => expect(counts()).toBe("3 members0 pending3 roles"));
    // No open invitation: the panel stays away although the list was answered.
    expect(screen.queryByText("Pending Invitations")).toBeNull();
    const roles = screen.getByRole("region", { name: "Roles" });
    expect(within(roles).getAllByText("Default")).toHaveLength(2);
    expect(within(roles).getAllByText("1 members")).toHaveLength(3);
  });

  it("shows only pending invitations and withdraws one, reloading the invitations and the counts", async () => {
    let invitations = [
      {
        id: 30,
        email: "sam@example.com",
        inviteeUserId: 20,
        roleName: "Manager",
        status: "pending",
        createdAt: Date.now() - 120_000,
      },
      { id: 31, inviteeUserId: 21, roleName: "Door staff", status: "pending", createdAt: Date.now() },
      { id: 32, inviteeUserId: 22, roleName: "Door staff", status: "declined", createdAt: Date.now() },
    ];
    let pending = 2;
    const requests = showTeam({
      "GET /api/events/7/team/members?limit=100": jsonAnswer(200, { members: [OWNER] }),
      "GET /api/events/7/team/roles": jsonAnswer(200, ROLES),
      "GET /api/events/7/team/invitations?limit=100": () => jsonAnswer(200, { invitations }),
      "GET /api/events/7/team/stats": () =>
        jsonAnswer(200, { totalMembers: 1, pendingInvitations: pending, totalRoles: 3 }),
      "DELETE /api/events/7/team/invitations/30": () => {
        invitations = invitations.filter((invitation) => invitation.id !== 30);
        pending = 1;
        return jsonAnswer(200, { id: 30, status: "cancelled" });
      },
    });
    const panel = await screen.findByRole("region", { name: "Pending Invitations" });
    expect(within(panel).getAllByRole("listitem")).toHaveLength(2);
    expect(within(panel).getByText("Role: Manager \u00b7 2m ago")).toBeDefined();
    expect(within(panel).getByText("User #21")).toBeDefined();
    expect(within(panel).queryByText("User #22")).toBeNull();
    await waitFor(() => expect(counts()).toBe("1 members2 pending3 roles"));

    fireEvent.click(screen.getByRole("button", { name: "Withdraw the invitation of sam@example.com" }));
    await waitFor(() => expect(counts()).toBe("1 members1 pending3 roles"));
    await waitFor(() => expect(screen.queryByText("sam@example.com")).toBeNull());
    const paths = requests.map((request) => `${request.method} ${request.path}`);
    expect(paths.filter((path) => path === "GET /api/events/7/team/roles")).toHaveLength(1);
    expect(paths.filter((path) => path === "GET /api/events/7/team/members?limit=100")).toHaveLength(1);
  });

  it("after a removal reloads the members and counts while the roles keep their loaded counts", async () => {
    let members = [OWNER, DOOR];
    showTeam({
      "GET /api/events/7/team/members?limit=100": () => jsonAnswer(200, { members }),
      "GET /api/events/7/team/roles": jsonAnswer(200, ROLES),
      "GET /api/events/7/team/invitations?limit=100": jsonAnswer(200, { invitations: [] }),
      "GET /api/events/7/team/stats": () =>
        jsonAnswer(200, { totalMembers: members.length, pendingInvitations: 0, totalRoles: 3 }),
      "DELETE /api/events/7/team/members/2": () => {
        members = [OWNER];
        return jsonAnswer(200, { id: 2, removed: true });
      },
    });
    await waitFor(() => expect(counts()).toBe("2 members0 pending3 roles"));
    fireEvent.click(screen.getByRole("button", { name: "Remove Okafor" }));
    await waitFor(() => expect(counts()).toBe("1 members0 pending3 roles"));
    await waitFor(() => expect(screen.queryByText("Okafor")).toBeNull());
    const roles = screen.getByRole("region", { name: "Roles" });
    expect(within(roles).getAllByText("1 members")).toHaveLength(3);
  });

  it("keeps a member whose removal fails and hides what failed to load", async () => {
    showTeam({
      "GET /api/events/7/team/members?limit=100": jsonAnswer(200, { members: [OWNER, DOOR] }),
      "GET /api/events/7/team/roles": jsonAnswer(403, { message: "no" }),
      "GET /api/events/7/team/invitations?limit=100": jsonAnswer(403, { message: "no" }),
      "GET /api/events/7/team/stats": jsonAnswer(403, { message: "no" }),
      "DELETE /api/events/7/team/members/2": jsonAnswer(409, { message: "no" }),
    });
    await screen.findByText("Okafor");
    fireEvent.click(screen.getByRole("button", { name: "Remove Okafor" }));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(screen.getByText("Okafor")).toBeDefined();
    expect(screen.queryByText("Roles")).toBeNull();
    expect(counts()).toBe("");
  });

  it('says "No team members" when the members cannot be loaded', async () => {
    showTeam({});
    expect(await screen.findByText("No team members", {}, { timeout: 3_000 })).toBeDefined();
  });
});
