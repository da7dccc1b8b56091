import type { Document } from "happy-dom";
import { beforeAll, describe, expect, it } from "vitest";
import { parseEntryPage } from "./parse-entry-page";

/** Colours as "r,g,b,a", so "#000", "#000000" and "black" compare equal, as do "#0000" and "transparent". */
function rgba(colour: string): string {
  const named: Record<string, string> = { transparent: "#0000", black: "#000", white: "#fff" };
  const hex = (named[colour.trim().toLowerCase()] ?? colour.trim()).replace(/^#/, "");
  if (!/^([0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i.test(hex)) return colour;
  const digits = hex.length <= 4 ? [...hex].map((d) => d + d) : (hex.match(/../g) ?? []);
  const [r, g, b, a = "ff"] = digits.map((pair) => pair.toLowerCase());
  return [r, g, b, a].map((pair) => parseInt(pair ?? "0", 16)).join(",");
}

/** Font family lists without quotes or spacing, which minifiers are free to change. */
const families = (list: string) => list.split(",").map((f) => f.trim().replace(/^["']|["']$/g, ""));

/**
 * The entry page as the web view first paints it, before any script runs. Registered for the page
 * as written and again for the page as built, since the build rewrites its inline styles.
 */
export function describeEntryPage(label: string, loadHtml: () => string): void {
  describe(`the entry page (${label}) before any script runs`, () => {
    let html = "";
    let page: Document;
    const style = (selector: string) => {
      const element = page.querySelector(selector);
      const view = page.defaultView;
      if (element === null || view === null) throw new Error(`the entry page has no ${selector}`);
      return view.getComputedStyle(element);
    };
    const meta = (name: string) => page.querySelector(`meta[name="${name}"]`)?.getAttribute("content");

    beforeAll(() => {
      html = loadHtml();
      page = parseEntryPage(html);
    });

    it("declares the document", () => {
      expect(page.documentElement.getAttribute("lang")).toBe("en");
      expect(page.documentElement.classList.contains("dark")).toBe(true);
      expect(meta("viewport")).toBe("width=device-width, initial-scale=1");
      expect(page.title).toBe("Tavelo Dashboard");
      expect(meta("description")).toBe("Event analytics and management dashboard");
    });

    it("loads Inter and JetBrains Mono in the needed weights with swap", () => {
      const fonts = [...page.querySelectorAll('link[rel="stylesheet"]')]
        .map((link) => new URL(link.getAttribute("href") ?? "", "http://localhost/"))
        .filter((url) => url.host === "fonts.googleapis.com");
      expect(fonts).toHaveLength(1);
      const [url] = fonts;
      expect(url?.protocol).toBe("https:");
      expect(url?.pathname).toBe("/css2");
      expect(url?.searchParams.getAll("family")).toEqual([
        "Inter:wght@400;500;600;700;800",
        "JetBrains Mono:wght@400;500",
      ]);
      expect(url?.searchParams.get("display")).toBe("swap");
    });

    it("falls back to the system fonts", () => {
      const body = families(style("body").fontFamily);
      expect(body[0]).toBe("Inter");
      expect(body).toContain("system-ui");
      expect(body.at(-1)).toBe("sans-serif");
      page.body.insertAdjacentHTML("beforeend", "<code id=font-probe></code>");
      const mono = families(style("#font-probe").fontFamily);
      page.getElementById("font-probe")?.remove();
      expect(mono[0]).toBe("JetBrains Mono");
      expect(mono).toContain("ui-monospace");
      expect(mono.at(-1)).toBe("monospace");
    });

    it("paints light slate text on black and never scrolls the page", () => {
      const body = style("body");
      expect([rgba(body.color), rgba(body.backgroundColor)]).toEqual([rgba("#cbd5e1"), rgba("#000")]);
      expect([style("html").overflow, body.overflow]).toEqual(["hidden", "hidden"]);
    });

    it("fills the window with a black placeholder that centres the spinner, inside the root", () => {
      expect(page.querySelector("#root > .boot-placeholder > .boot-spinner")).not.toBeNull();
      const area = style("#root > .boot-placeholder");
      expect([area.position, area.top, area.left, area.width, area.height]).toEqual([
        "fixed",
        "0px",
        "0px",
        "100%",
        "100%",
      ]);
      expect([area.display, area.alignItems, area.justifyContent]).toEqual(["flex", "center", "center"]);
      expect(rgba(area.backgroundColor)).toBe(rgba("#000"));
    });

    it("turns a 32-pixel blue ring with an open top once per second at constant speed", () => {
      const ring = style(".boot-spinner");
      expect([ring.width, ring.height, ring.boxSizing, ring.borderRadius]).toEqual([
        "32px",
        "32px",
        "border-box",
        "50%",
      ]);
      for (const side of ["Top", "Right", "Bottom", "Left"] as const) {
        expect([ring[`border${side}Width`], ring[`border${side}Style`]]).toEqual(["2px", "solid"]);
        expect(rgba(ring[`border${side}Color`])).toBe(rgba(side === "Top" ? "transparent" : "#3390ff"));
      }
      expect([ring.animationDuration, ring.animationTimingFunction, ring.animationIterationCount]).toEqual([
        "1s",
        "linear",
        "infinite",
      ]);
      const keyframes = [...page.styleSheets]
        .flatMap((sheet) => [...sheet.cssRules])
        .find((rule) => "name" in rule && rule.name === ring.animationName);
      expect(keyframes?.cssText.replace(/\s+/g, " ")).toMatch(/100% \{ transform: rotate\(360deg\);? \}/);
    });

    it("carries no nonce and runs no script before the placeholder paints", () => {
      expect(html).not.toMatch(/\bnonce\b/i);
      const scripts = [...page.querySelectorAll("script")];
      expect(scripts.length).toBeGreaterThan(0);
      // Module scripts are deferred, so none can hold up the first paint.
      expect(scripts.map((s) => s.getAttribute("type"))).toEqual(scripts.map(() => "module"));
    });
  });
}
