import { QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeFetch, jsonAnswer, sentJson } from "../backend/testing/fake-fetch";
import type { RecordedRequest } from "../backend/testing/fake-fetch";
import { appQueryCache } from "../frame/query-cache";
import { EventTextBlastTab, eventBlastsQuery, flowingText } from "./event-text-blast-tab";

afterEach(() => {
  cleanup();
  appQueryCache.clear();
  vi.restoreAllMocks();
});

const BLAST = {
  id: 4,
  message: "Doors open at 8\nBring your ticket",
  recipientCount: 40,
  deliveredCount: 38,
  failedCount: 2,
  createdAt: "2026-01-02T10:00:00.000Z",
};

function showTab(
  count: number,
  blasts: unknown[],
  send: (request: RecordedRequest) => Response = () => jsonAnswer(201, {}),
) {
  const sent = installFakeFetch((request) => {
    if (request.method === "POST") return send(request);
    if (request.path.startsWith("/api/events/7/text-blasts/recipient-count")) return jsonAnswer(200, { count });
    return jsonAnswer(200, blasts);
  });
  render(
    <QueryClientProvider client={appQueryCache}>
      <EventTextBlastTab eventId={7} />
    </QueryClientProvider>,
  );
  return sent;
}

const messageBox = () => screen.getByRole("textbox", { name: "Message" });
const type = (text: string) => fireEvent.change(messageBox(), { target: { value: text } });

describe("the event text blast tab", () => {
  it.each([
    ["Doors\nopen", "Doors open"],
    ["One\r\n\r\nTwo ", "One Two "],
    ["Plain", "Plain"],
  ])("shows %j on one line as %j", (message, shown) => {
    expect(flowingText(message)).toBe(shown);
  });

  it("asks for the whole guest list's count and lists the history on one line each with its counts", async () => {
    const sent = showTab(5, [BLAST]);
    expect(await screen.findByText("Doors open at 8 Bring your ticket")).toBeDefined();
    expect(await screen.findByText("0/1600 · 5 recipients")).toBeDefined();
    const row = screen.getByRole("listitem");
    expect(row.textContent).toContain("40 sent");
    expect(row.textContent).toContain("38 delivered");
    expect(row.textContent).toContain("2 failed");
    expect(sent.map((request) => request.path)).toEqual(
      expect.arrayContaining(["/api/events/7/text-blasts", "/api/events/7/text-blasts/recipient-count?audience=all"]),
    );
  });

  it("enables Send for any non-blank text, even with no recipients", async () => {
    showTab(0, []);
    expect(await screen.findByText("No blasts sent")).toBeDefined();
    const send = screen.getByRole("button", { name: "Send" });
    expect(send.hasAttribute("disabled")).toBe(true);
    type("   ");
    expect(send.hasAttribute("disabled")).toBe(true);
    type("Hi");
    expect(send.hasAttribute("disabled")).toBe(false);
  });

  it("sends the trimmed text to everyone at once, clears it and reloads only this event's history", async () => {
    const sent = showTab(5, []);
    appQueryCache.setQueryData(eventBlastsQuery(8).queryKey, []);
    await screen.findByText("No blasts sent");
    type(" Doors open at 8 ");
    fireEvent.click(screen.getByRole("button", { name: "Send" }));
    await waitFor(() => expect((messageBox() as HTMLTextAreaElement).value).toBe(""));
    const post = sent.find((request) => request.method === "POST");
    expect(post?.path).toBe("/api/events/7/text-blasts");
    expect(sentJson(post)).toEqual({ message: "Doors open at 8", audience: "all" });
    expect(screen.queryByRole("dialog")).toBeNull();
    await waitFor(() =>
      expect(sent.filter((r) => r.method === "GET" && r.path === "/api/events/7/text-blasts")).toHaveLength(2),
    );
    expect(appQueryCache.getQueryState(eventBlastsQuery(8).queryKey)?.isInvalidated).toBe(false);
  });

  it("says a send failed and keeps the text", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    showTab(5, [], () => jsonAnswer(400, { message: "This audience has nobody with a phone number to text" }));
    await screen.findByText("No blasts sent");
    type("Hello");
    fireEvent.click(screen.getByRole("button", { name: "Send" }));
    expect((await screen.findByRole("alert")).textContent).toContain("nobody with a phone number");
    expect((messageBox() as HTMLTextAreaElement).value).toBe("Hello");
    expect(console.error).toHaveBeenCalledWith("Send failed:", expect.anything());
  });
});
