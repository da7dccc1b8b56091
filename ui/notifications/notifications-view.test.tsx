import { QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { Bell, Calendar, CreditCard, Heart, MessageCircle, UserPlus } from "lucide-react";
import { afterEach, describe, expect, it } from "vitest";
import { installFakeFetch, jsonAnswer } from "../backend/testing/fake-fetch";
import type { RecordedRequest } from "../backend/testing/fake-fetch";
import { appQueryCache } from "../frame/query-cache";
import { iconForType } from "./notification-icons";
import { NotificationsView } from "./notifications-view";

afterEach(() => {
  cleanup();
  appQueryCache.clear();
});

const NOW = new Date().toISOString();
const item = (id: number, read: boolean, type = "like") => ({
  id,
  type,
  title: `Title ${id}`,
  body: `Body ${id}`,
  read,
  createdAt: NOW,
});

interface Backend {
  items: ReturnType<typeof item>[];
  count: number;
}

function show(backend: Backend, hold?: Promise<void>) {
  const sent = installFakeFetch(async (request: RecordedRequest) => {
    if (request.path.startsWith("/api/notifications?")) return jsonAnswer(200, { items: backend.items });
    if (request.path === "/api/notifications/unread-count") return jsonAnswer(200, { count: backend.count });
    if (hold) await hold;
    if (request.method === "PATCH") {
      const id = Number(request.path.split("/")[3]);
      backend.items = backend.items.map((n) => (n.id === id ? { ...n, read: true } : n));
      backend.count = backend.items.filter((n) => !n.read).length;
      return jsonAnswer(200, { id, read: true });
    }
    backend.items = backend.items.map((n) => ({ ...n, read: true }));
    backend.count = 0;
    return jsonAnswer(200, { marked: 2 });
  });
  render(
    <QueryClientProvider client={appQueryCache}>
      <NotificationsView />
    </QueryClientProvider>,
  );
  return sent;
}

describe("notification icons", () => {
  it.each([
    ["follow", UserPlus],
    ["team_invitation", UserPlus],
    ["rsvp", Calendar],
    ["event_update", Calendar],
    ["payment", CreditCard],
    ["like", Heart],
    ["comment", MessageCircle],
    ["chat", MessageCircle],
    ["payout_surprise", Bell],
    ["toString", Bell],
    [null, Bell],
  ])("for %s", (type, icon) => {
    expect(iconForType(type)).toBe(icon);
  });
});

describe("Notifications", () => {
  it("asks for the first page of 20 and shows the count and Mark all read", async () => {
    const sent = show({ items: [item(1, false), item(2, true)], count: 1 });
    const list = await screen.findByRole("list", { name: "Notifications" });
    expect(within(list).getAllByRole("listitem")).toHaveLength(2);
    expect(await screen.findByText("1")).toBeDefined();
    expect(screen.getByRole("button", { name: "Mark all read" })).toBeDefined();
    expect(sent.map((r) => r.path)).toContain("/api/notifications?page=1&limit=20");
    expect(within(list).getAllByText("Unread")).toHaveLength(1);
  });

  it("hides the pill and the button at a count of 0 even with unread rows listed", async () => {
    show({ items: [item(1, false)], count: 0 });
    await screen.findByRole("list", { name: "Notifications" });
    await waitFor(() => expect(screen.queryByRole("button", { name: "Mark all read" })).toBeNull());
  });

  it("marks an unread row, reloads list and count, and ignores clicks on read rows", async () => {
    const sent = show({ items: [item(1, false), item(2, true)], count: 1 });
    const list = await screen.findByRole("list", { name: "Notifications" });
    fireEvent.click(within(list).getByText("Title 2"));
    fireEvent.click(within(list).getByText("Title 1"));
    await waitFor(() => expect(screen.queryByRole("button", { name: "Mark all read" })).toBeNull());
    const marks = sent.filter((r) => r.method !== "GET");
    expect(marks.map((r) => `${r.method} ${r.path}`)).toEqual(["PATCH /api/notifications/1/read"]);
    expect(sent.filter((r) => r.path.startsWith("/api/notifications?")).length).toBeGreaterThanOrEqual(2);
    await waitFor(() => expect(screen.queryByText("Unread")).toBeNull());
  });

  it("sends two requests for two quick clicks on the same unread row", async () => {
    let release = () => {};
    const hold = new Promise<void>((resolve) => (release = resolve));
    const sent = show({ items: [item(1, false)], count: 1 }, hold);
    const row = await screen.findByText("Title 1");
    fireEvent.click(row);
    fireEvent.click(row);
    await waitFor(() => expect(sent.filter((r) => r.method === "PATCH")).toHaveLength(2));
    release();
  });

  it("marks all read", async () => {
    const sent = show({ items: [item(1, false), item(2, false)], count: 2 });
    fireEvent.click(await screen.findByRole("button", { name: "Mark all read" }));
    await waitFor(() => expect(screen.queryByRole("button", { name: "Mark all read" })).toBeNull());
    expect(sent.some((r) => r.method === "POST" && r.path === "/api/notifications/read-all")).toBe(true);
  });

  it("shows the empty state when loading fails", async () => {
    installFakeFetch(() => jsonAnswer(500, { message: "down" }));
    render(
      <QueryClientProvider client={appQueryCache}>
        <NotificationsView />
      </QueryClientProvider>,
    );
    expect(await screen.findByText("No notifications", {}, { timeout: 4000 })).toBeDefined();
  });
});
