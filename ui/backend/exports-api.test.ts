import { afterEach, describe, expect, it } from "vitest";
import { downloadExport } from "./exports-api";
import { installFakeFetch, jsonAnswer } from "./testing/fake-fetch";

afterEach(() => {
  delete window.__TAVELO__;
});

/** An answer whose body arrives in the given pieces, as a long export does. */
function piecewise(pieces: string[]): Response {
  const encoder = new TextEncoder();
  const body = new ReadableStream<Uint8Array>({
    start(controller) {
      for (const piece of pieces) controller.enqueue(encoder.encode(piece));
      controller.close();
    },
  });
  return new Response(body, { status: 200, headers: { "Content-Type": "text/csv; charset=utf-8" } });
}

describe("downloading an export", () => {
  it("counts rows as they arrive, with CRLF split between pieces and line breaks inside cells", async () => {
    const pieces = ["\uFEFFName,Note\r\n", 'Ada,"two\nlines"\r', "\nBob,x\r\nCy", ',"Zoë"\r\n'];
    const sent = installFakeFetch(() => piecewise(pieces));
    const seen: number[] = [];
    const file = await downloadExport({ url: "http://127.0.0.1:9/api/exports/a?token=t", fileName: "g.csv" }, (rows) =>
      seen.push(rows),
    );
    expect(sent.map((request) => [request.url, request.headers.authorization])).toEqual([
      ["http://127.0.0.1:9/api/exports/a?token=t", undefined],
    ]);
    expect(seen).toEqual([0, 0, 2, 3]);
    expect(file).toEqual({ fileName: "g.csv", text: pieces.join("") });
  });

  it.each([
    [
      jsonAnswer(410, { message: "This download address was already used or has expired; export again" }),
      "This download address was already used or has expired; export again",
    ],
    [new Response("bad gateway", { status: 502 }), "The export failed (502)"],
  ])("says why the file could not be fetched", async (answer, message) => {
    installFakeFetch(() => answer);
    await expect(downloadExport({ url: "http://127.0.0.1:9/x" })).rejects.toThrow(message);
  });

  it("refuses an answer without an address", async () => {
    await expect(downloadExport({ url: null })).rejects.toThrow("no download address");
  });
});
