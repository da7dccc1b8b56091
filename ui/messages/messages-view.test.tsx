import { QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { installFakeFetch, jsonAnswer, sentJson } from "../backend/testing/fake-fetch";
import type { RecordedRequest } from "../backend/testing/fake-fetch";
import { appQueryCache } from "../frame/query-cache";
import { MessagesView } from "./messages-view";

afterEach(() => {
  cleanup();
  appQueryCache.clear();
});

const ME = 1;
const CONVERSATIONS = [
  {
    id: 10,
    type: "direct",
    members: [{ userId: ME }, { userId: 2, userName: "sam" }],
    lastMessageAt: "2026-03-01T10:00:00Z",
    lastMessagePreview: "see you",
    unreadCount: 2,
  },
  {
    id: 11,
    type: "group",
    name: "Crew",
    members: [{ userId: ME }, { userId: 2 }, { userId: 3 }],
    isPinned: true,
    lastMessageAt: "2026-02-01T10:00:00Z",
  },
  {
    id: 12,
    type: "system",
    name: "Tavelo Concierge",
    members: [{ userId: ME }],
    lastMessageAt: "2026-01-01T10:00:00Z",
    unreadCount: 1,
  },
];

interface Backend {
  messages: Record<number, { id: number; senderId: number | null; text: string; createdAt: string; type?: string }[]>;
  failSends?: boolean;
}

function handler(backend: Backend) {
  return (request: RecordedRequest): Response | Promise<Response> => {
    const path = request.path;
    if (path === "/api/auth/me") return jsonAnswer(200, { id: ME });
    if (path === "/api/conversations") return jsonAnswer(200, { conversations: CONVERSATIONS });
    const messages = /^\/api\/conversations\/(\d+)\/messages/.exec(path);
    if (messages) {
      const id = Number(messages[1]);
      const list = backend.messages[id] ?? [];
      if (request.method === "POST") {
        if (backend.failSends) return jsonAnswer(500, { message: "down" });
        const body = sentJson(request) as { text: string };
        list.unshift({ id: 1000 + list.length, senderId: ME, text: body.text, createdAt: new Date().toISOString() });
        backend.messages[id] = list;
        return jsonAnswer(201, {});
      }
      const cursor = new URL(request.url).searchParams.get("cursor");
      const start = cursor === null ? 0 : Number(cursor);
      const page = list.slice(start, start + 50);
      const more = start + 50 < list.length;
      return jsonAnswer(200, { messages: page, hasMore: more, nextCursor: more ? String(start + 50) : null });
    }
    if (/\/read$/.test(path)) return jsonAnswer(200, {});
    if (path === "/api/events/5")
      return jsonAnswer(200, { name: "Rooftop Night", isPaid: true, isUserRegistered: false });
    if (path === "/api/events/5/rsvp") return jsonAnswer(200, {});
    if (path === "/api/users/7/public") return jsonAnswer(200, { userName: "dj_ola", isFollowing: false });
    if (path === "/api/users/7/follow") return jsonAnswer(200, {});
    return jsonAnswer(404, { message: `no route ${path}` });
  };
}

function showView(backend: Backend) {
  const sent = installFakeFetch(handler(backend));
  render(
    <QueryClientProvider client={appQueryCache}>
      <MessagesView />
    </QueryClientProvider>,
  );
  return sent;
}

const rowNames = () =>
  within(screen.getByRole("list", { name: "Conversations" }))
    .getAllByRole("button")
    .map((row) => row.textContent);

describe("the messages view", () => {
  it("orders the list, counts unread and filters by the search", async () => {
    showView({ messages: {} });
    expect(await screen.findByText("3 unread")).toBeDefined();
    const names = rowNames();
    expect(names[0]).toContain("Tavelo Concierge");
    expect(names[1]).toContain("Crew");
    expect(names[2]).toContain("sam");
    fireEvent.change(screen.getByPlaceholderText("Search conversations..."), { target: { value: "SEE" } });
    expect(rowNames()).toHaveLength(1);
    expect(screen.getByText("3 unread")).toBeDefined();
    fireEvent.change(screen.getByPlaceholderText("Search conversations..."), { target: { value: "nothing" } });
    expect(screen.getByText("No conversations found")).toBeDefined();
  });

  it("opens a conversation, marks it read once and pages back through older messages", async () => {
    const history = Array.from({ length: 70 }, (_, i) => ({
      id: 70 - i,
      senderId: i % 2 ? ME : 2,
      text: `line ${70 - i}`,
      createdAt: new Date(Date.UTC(2026, 2, 1, 10, 70 - i)).toISOString(),
    }));
    const sent = showView({ messages: { 10: history } });
    fireEvent.click(await screen.findByRole("button", { name: /sam/ }));
    expect(await screen.findByText("line 70")).toBeDefined();
    expect(screen.queryByText("line 20")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Load older messages" }));
    expect(await screen.findByText("line 1")).toBeDefined();
    expect(screen.queryByRole("button", { name: "Load older messages" })).toBeNull();
    const reads = sent.filter((r) => r.path.endsWith("/read"));
    expect(reads.map((r) => r.path)).toEqual(["/api/conversations/10/read"]);
    expect(sentJson(reads[0])).toEqual({});
    const pages = sent.filter((r) => r.path.startsWith("/api/conversations/10/messages"));
    expect(pages.map((r) => r.path)).toContain("/api/conversations/10/messages?limit=50&cursor=50");
  });

  it("sends on Enter, adds a line on Shift+Enter and ignores a blank draft", async () => {
    const sent = showView({ messages: { 10: [] } });
    fireEvent.click(await screen.findByRole("button", { name: /sam/ }));
    const box = await screen.findByPlaceholderText("Type a message...");
    fireEvent.change(box, { target: { value: "   " } });
    fireEvent.keyDown(box, { key: "Enter" });
    expect((box as HTMLTextAreaElement).value).toBe("   ");
    fireEvent.change(box, { target: { value: "hello\nthere " } });
    const shift = fireEvent.keyDown(box, { key: "Enter", shiftKey: true });
    expect(shift).toBe(true);
    fireEvent.keyDown(box, { key: "Enter" });
    expect((box as HTMLTextAreaElement).value).toBe("");
    expect(await screen.findByText(/hello/)).toBeDefined();
    const posts = sent.filter((r) => r.method === "POST" && r.path.endsWith("/messages"));
    expect(posts.map((r) => sentJson(r))).toEqual([{ type: "text", text: "hello\nthere" }]);
  });

  it("gives a failed send's text back and says it failed", async () => {
    showView({ messages: { 10: [] }, failSends: true });
    fireEvent.click(await screen.findByRole("button", { name: /sam/ }));
    const box = await screen.findByPlaceholderText<HTMLTextAreaElement>("Type a message...");
    fireEvent.change(box, { target: { value: "are you there?" } });
    fireEvent.click(screen.getByRole("button", { name: "Send" }));
    expect(box.value).toBe("");
    expect(await screen.findByRole("alert")).toBeDefined();
    await waitFor(() => expect(box.value).toBe("are you there?"));
    expect(screen.queryByText("Sending...")).toBeNull();
  });

  it("shows concierge tokens as cards whose buttons act, and the same text plainly elsewhere", async () => {
    const text = "New tonight: [EVENT:5] with [USER:7]";
    const sent = showView({
      messages: {
        12: [{ id: 1, senderId: null, text, createdAt: "2026-03-01T10:00:00Z" }],
        10: [{ id: 2, senderId: 2, text, createdAt: "2026-03-01T10:00:00Z" }],
      },
    });
    fireEvent.click(await screen.findByRole("button", { name: /Tavelo Concierge/ }));
    expect(await screen.findByText("New tonight:")).toBeDefined();
    const buy = await screen.findByRole("button", { name: "Buy Ticket" });
    const follow = await screen.findByRole("button", { name: "Follow" });
    act(() => {
      fireEvent.click(buy);
      fireEvent.click(follow);
    });
    expect(await screen.findByRole("button", { name: "RSVP'd" })).toHaveProperty("disabled", true);
    expect(await screen.findByRole("button", { name: "Following" })).toHaveProperty("disabled", true);
    expect(sent.some((r) => r.method === "POST" && r.path === "/api/events/5/rsvp")).toBe(true);
    expect(sent.some((r) => r.method === "POST" && r.path === "/api/users/7/follow")).toBe(true);
    // The public profile goes around the session: no bearer header.
    expect(sent.find((r) => r.path === "/api/users/7/public")?.headers.authorization).toBeUndefined();

    fireEvent.click(screen.getByRole("button", { name: /sam/ }));
    expect(await screen.findByText(text)).toBeDefined();
  });
});
