import { describe, expect, it } from "vitest";
import { assembleMessages, layOutMessages, voiceLabel } from "./message-layout";
import type { Message } from "./message-records";

const at = (hours: number, minutes: number, day = 30) => new Date(2026, 2, day, hours, minutes).toISOString();

describe("message assembly", () => {
  it("reads the pages oldest first, each page reversed", () => {
    const pages = [{ messages: [{ id: 4 }, { id: 3 }] }, { messages: [{ id: 2 }, { id: 1 }] }];
    expect(assembleMessages(pages).map((m) => m.id)).toEqual([1, 2, 3, 4]);
  });
});

describe("day groups and runs", () => {
  it("starts a new day at local midnight", () => {
    const groups = layOutMessages(
      [
        { id: 1, senderId: 2, createdAt: at(23, 59, 30) },
        { id: 2, senderId: 2, createdAt: at(0, 1, 31) },
      ],
      1,
      false,
    );
    expect(groups.map((g) => g.date)).toEqual(["Mar 30, 2026", "Mar 31, 2026"]);
    expect(groups.map((g) => g.messages[0]?.endsRun)).toEqual([true, true]);
  });

  it("in a group names a run's sender once, on top, and times it once, at the bottom", () => {
    const sender = { userName: "sam" };
    const messages: Message[] = [
      { id: 1, senderId: 2, createdAt: at(10, 0), sender },
      { id: 2, senderId: 2, createdAt: at(10, 1), sender },
      { id: 3, senderId: 2, createdAt: at(10, 2), sender },
      { id: 4, senderId: 1, createdAt: at(10, 3), sender: { userName: "me" } },
      { id: 5, senderId: 3, createdAt: at(10, 4), sender: { firstName: "Ola" } },
      { id: 6, senderId: 3, type: "system", createdAt: at(10, 5), sender: { firstName: "Ola" } },
    ];
    const laid = layOutMessages(messages, 1, true)[0]?.messages ?? [];
    expect(laid.map((m) => m.senderName)).toEqual(["sam", null, null, null, "Ola", null]);
    expect(laid.map((m) => m.endsRun)).toEqual([false, false, true, true, false, true]);
    expect(laid.map((m) => m.isOwn)).toEqual([false, false, false, true, false, false]);
    expect(layOutMessages(messages, 1, false)[0]?.messages.map((m) => m.senderName)).toEqual([
      null,
      null,
      null,
      null,
      null,
      null,
    ]);
  });

  it.each([
    [12.6, "13s"],
    [0, null],
    [undefined, null],
  ])("labels a voice message of %s seconds with %s", (duration, seconds) => {
    expect(voiceLabel(duration)).toEqual({ label: "Voice message", seconds });
  });
});
