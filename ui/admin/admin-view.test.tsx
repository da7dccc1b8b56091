import { QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeFetch, jsonAnswer, sentJson } from "../backend/testing/fake-fetch";
import type { RecordedRequest } from "../backend/testing/fake-fetch";
import { appQueryCache } from "../frame/query-cache";
import { entriesFor } from "../frame/sidebar-entries";
import { eventMatches } from "./admin-events-tab";
import { AdminView } from "./admin-view";

afterEach(() => {
  cleanup();
  appQueryCache.clear();
  vi.restoreAllMocks();
});

const STATS = {
  users: { total: 1520, active: 1500, blocked: 20, verified: 40, newThisWeek: 12 },
  events: { total: 80, published: 60, draft: 20 },
  posts: { total: 300 },
  rsvps: { total: 4000 },
};

const user = (id: number, extra: object = {}) => ({
  id,
  firstName: `First${id}`,
  lastName: "Person",
  userName: `user${id}`,
  role: "user",
  status: "active",
  isVerified: false,
  createdAt: "2026-01-01T00:00:00.000Z",
  ...extra,
});

type Routes = Record<string, (request: RecordedRequest) => Response>;

function showConsole(routes: Routes) {
  const sent = installFakeFetch((request) => {
    const key = `${request.method} ${request.path.split("?")[0] ?? ""}`;
    const route = routes[key];
    return route ? route(request) : jsonAnswer(200, {});
  });
  render(
    <QueryClientProvider client={appQueryCache}>
      <AdminView />
    </QueryClientProvider>,
  );
  return sent;
}

describe("the overview", () => {
  it("shows ... with zero lines while the figures load, then the cards and tiles", async () => {
    let answer: (value: Response) => void = () => undefined;
    const stats = new Promise<Response>((resolve) => (answer = resolve));
    installFakeFetch((request) => (request.path.startsWith("/api/admin/stats") ? stats : jsonAnswer(200, [])));
    render(
      <QueryClientProvider client={appQueryCache}>
        <AdminView />
      </QueryClientProvider>,
    );
    expect(screen.getAllByText("...")).toHaveLength(4);
    expect(screen.getByText("0 this week")).toBeDefined();
    expect(screen.getByText("0 published")).toBeDefined();
    expect(screen.queryByTestId("admin-tiles")).toBeNull();
    answer(jsonAnswer(200, STATS));
    expect(await screen.findByText("1.5K")).toBeDefined();
    expect(screen.getByText("12 this week")).toBeDefined();
    const tiles = within(screen.getByTestId("admin-tiles"));
    expect(tiles.getByText("1500")).toBeDefined();
    expect(tiles.getByText("Blocked")).toBeDefined();
  });

  it("lists 15 of 30 activity entries, and says so when there is none", async () => {
    const entries = Array.from({ length: 30 }, (_, i) => ({
      id: i,
      type: i % 2 ? "user_joined" : "event_created",
      title: `Entry ${i}`,
      subtitle: "detail",
      createdAt: "2026-01-01T00:00:00.000Z",
    }));
    showConsole({
      "GET /api/admin/stats": () => jsonAnswer(200, STATS),
      "GET /api/admin/activity": () => jsonAnswer(200, entries),
    });
    expect(await screen.findByText("Entry 14")).toBeDefined();
    expect(screen.queryByText("Entry 15")).toBeNull();
    cleanup();
    appQueryCache.clear();
    showConsole({ "GET /api/admin/activity": () => jsonAnswer(200, []) });
    expect(await screen.findByText("No recent activity")).toBeDefined();
  });
});

describe("the users tab", () => {
  it("pages only past 20 users, keeps next enabled on a full page and searches from page 1", async () => {
    const sent = showConsole({
      "GET /api/admin/users": (request) => {
        const page = Number(new URL(request.url).searchParams.get("page"));
        const count = page === 3 ? 0 : 20;
        return jsonAnswer(200, { users: Array.from({ length: count }, (_, i) => user(page * 100 + i)), total: 40 });
      },
    });
    fireEvent.click(screen.getByRole("tab", { name: "Users" }));
    expect(await screen.findByText("40 users")).toBeDefined();
    const previous = screen.getByRole("button", { name: "Previous page" });
    expect(previous.hasAttribute("disabled")).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Next page" }));
    expect(await screen.findByText("First200 Person")).toBeDefined();
    expect(screen.getByRole("button", { name: "Next page" }).hasAttribute("disabled")).toBe(false);
    fireEvent.change(screen.getByLabelText("Search users"), { target: { value: "ana lopez" } });
    await waitFor(() =>
      expect(sent.map((r) => r.path)).toContain("/api/admin/users?page=1&limit=20&search=ana%20lopez"),
    );
  });

  it("hides the pager with 20 users and sends the opposite status and verification", async () => {
    const sent = showConsole({
      "GET /api/admin/users": () =>
        jsonAnswer(200, { users: [user(1), user(2, { status: "blocked", isVerified: true })], total: 2 }),
      "PATCH /api/admin/users/1/status": () => jsonAnswer(200, {}),
      "PATCH /api/admin/users/2/status": () => jsonAnswer(200, {}),
      "PATCH /api/admin/users/2/verified": () => jsonAnswer(200, {}),
    });
    fireEvent.click(screen.getByRole("tab", { name: "Users" }));
    fireEvent.click(await screen.findByRole("button", { name: "Block First1 Person" }));
    fireEvent.click(screen.getByRole("button", { name: "Unblock First2 Person" }));
    fireEvent.click(screen.getByRole("button", { name: "Remove verification of First2 Person" }));
    expect(screen.queryByText("2 users")).toBeNull();
    await waitFor(() => expect(sent.filter((r) => r.method === "PATCH")).toHaveLength(3));
    const patches = sent.filter((r) => r.method === "PATCH").map((r) => [r.path, sentJson(r)]);
    expect(patches).toEqual([
      ["/api/admin/users/1/status", { status: "blocked" }],
      ["/api/admin/users/2/status", { status: "active" }],
      ["/api/admin/users/2/verified", { verified: false }],
    ]);
    // Each success reloads the users list.
    await waitFor(() => expect(sent.filter((r) => r.path.startsWith("/api/admin/users?")).length).toBeGreaterThan(1));
  });
});

describe("deleting from the console", () => {
  const EVENTS = {
    events: [
      {
        id: 7,
        name: "Night market",
        status: "published",
        reviewState: "pending",
        owner: { firstName: "Ana", lastName: "Lopez" },
      },
    ],
  };

  it("asks first, deletes on confirmation and undoes through the restore operation", async () => {
    const sent = showConsole({
      "GET /api/admin/events": () => jsonAnswer(200, EVENTS),
      "DELETE /api/admin/events/7": () => jsonAnswer(200, {}),
      "PATCH /api/admin/events/7/restore": () => jsonAnswer(200, {}),
    });
    fireEvent.click(screen.getByRole("tab", { name: "Events" }));
    fireEvent.click(await screen.findByRole("button", { name: "Delete Night market" }));
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(sent.some((r) => r.method === "DELETE")).toBe(false);
    fireEvent.click(screen.getByRole("button", { name: "Delete Night market" }));
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    fireEvent.click(await screen.findByRole("button", { name: "Undo" }));
    await waitFor(() =>
      expect(sent.some((r) => r.method === "PATCH" && r.path === "/api/admin/events/7/restore")).toBe(true),
    );
    expect(sent.filter((r) => r.method === "DELETE").map((r) => r.path)).toEqual(["/api/admin/events/7"]);
  });

  it("says so when the delete fails", async () => {
    showConsole({
      "GET /api/admin/events": () => jsonAnswer(200, EVENTS),
      "DELETE /api/admin/events/7": () => jsonAnswer(403, { message: "Only administrators may do this" }),
    });
    fireEvent.click(screen.getByRole("tab", { name: "Events" }));
    fireEvent.click(await screen.findByRole("button", { name: "Delete Night market" }));
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toContain("Only administrators may do this");
  });

  it.each([
    ["rejected", true],
    [null, false],
    ["approved", false],
  ])("marks a pending event whose decision was %s as resubmitted: %s", async (decision, marked) => {
    showConsole({
      "GET /api/admin/events": () => jsonAnswer(200, { events: [{ ...EVENTS.events[0], reviewDecision: decision }] }),
    });
    fireEvent.click(screen.getByRole("tab", { name: "Events" }));
    await screen.findByText("awaiting review");
    expect(screen.queryByText("resubmitted") !== null).toBe(marked);
    expect(screen.getByRole("button", { name: "Approve Night market" })).toBeDefined();
  });

  it.each([
    ["", true],
    ["night", true],
    ["LOPEZ", true],
    ["rooftop", false],
  ])("the events search %j keeps the event: %s", (search, kept) => {
    expect(eventMatches(EVENTS.events[0]!, search)).toBe(kept);
  });
});

describe("the sidebar's Admin entry", () => {
  it.each([
    ["admin", true],
    ["user", false],
    [undefined, false],
  ])("for role %s is listed: %s", (role, listed) => {
    expect(entriesFor(role).some((entry) => entry.id === "admin")).toBe(listed);
  });
});
