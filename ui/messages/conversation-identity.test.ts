import { describe, expect, it } from "vitest";
import {
  conversationIdentity,
  listedConversations,
  placeholderLetter,
  unreadText,
  unreadTotal,
} from "./conversation-identity";
import type { Conversation } from "./message-records";

const ME = 1;

describe("a conversation's identity", () => {
  it.each<[string, Conversation, string]>([
    ["its own name first", { name: "Crew", members: [{ userId: 2, userName: "sam" }] }, "Crew"],
    [
      "the other member's user name",
      {
        members: [
          { userId: ME, userName: "me" },
          { userId: 2, userName: "sam" },
        ],
      },
      "sam",
    ],
    ["the other member's full name", { members: [{ userId: 2, firstName: "Sam", lastName: "Reed" }] }, "Sam Reed"],
    ["a lone name part", { members: [{ userId: 2, lastName: "Reed" }] }, "Reed"],
    ["Unknown for a nameless other member", { members: [{ userId: 2 }] }, "Unknown"],
    ["Chat when only the user is in it", { members: [{ userId: ME, userName: "me" }] }, "Chat"],
  ])("takes %s", (_case, conversation, name) => {
    expect(conversationIdentity(conversation, ME).name).toBe(name);
  });

  it("pictures and verifies by the other member, and marks the concierge with the product letter", () => {
    const direct = conversationIdentity(
      { members: [{ userId: 2, userName: "zoe", avatarUrl: "a.png", isVerified: true }] },
      ME,
    );
    expect(direct).toEqual({ name: "zoe", avatar: "a.png", isVerified: true, isConcierge: false });
    expect(placeholderLetter({ ...direct, avatar: null })).toBe("Z");
    const concierge = conversationIdentity(
      { type: "system", name: "Tavelo Concierge", imageUrl: "c.png", members: [] },
      ME,
    );
    expect(concierge.avatar).toBe("c.png");
    expect(placeholderLetter(concierge)).toBe("T");
  });
});

describe("the conversation list", () => {
  const concierge: Conversation = { id: "c", type: "system", name: "Concierge", lastMessageAt: "2026-01-01T00:00:00Z" };
  const pinnedOld: Conversation = {
    id: "po",
    name: "Pinned old",
    isPinned: true,
    lastMessageAt: "2026-02-01T00:00:00Z",
  };
  const pinnedNew: Conversation = {
    id: "pn",
    name: "Pinned new",
    isPinned: true,
    lastMessageAt: "2026-03-01T00:00:00Z",
  };
  const newest: Conversation = { id: "n", name: "Joanna", unreadCount: 2, lastMessageAt: "2026-04-01T00:00:00Z" };
  const quiet: Conversation = { id: "q", name: "Quiet", unreadCount: 3 };
  const gala: Conversation = {
    id: "g",
    name: "Board",
    lastMessagePreview: "Annual gala",
    lastMessageAt: "2026-03-15T00:00:00Z",
  };
  const all = [quiet, newest, gala, pinnedOld, concierge, pinnedNew];

  it("puts the concierge first, then the pinned newest first, then by time, timeless last", () => {
    expect(listedConversations(all, "", ME).map((row) => row.conversation.id)).toEqual([
      "c",
      "pn",
      "po",
      "n",
      "g",
      "q",
    ]);
  });

  it("searches names and previews without regard to case and leaves the unread total alone", () => {
    expect(listedConversations(all, "ANN", ME).map((row) => row.conversation.id)).toEqual(["n", "g"]);
    expect(unreadTotal(all)).toBe(5);
    expect(unreadText(5)).toBe("5 unread");
    expect(unreadText(0)).toBe("All caught up");
  });
});
