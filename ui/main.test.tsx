import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { screen } from "@testing-library/react";
import { expect, it } from "vitest";
import { parseEntryPage } from "./tooling/parse-entry-page";

it("replaces the start-up placeholder with the interface root, which asks a new user to sign in", async () => {
  const entry = parseEntryPage(readFileSync(join(dirname(fileURLToPath(import.meta.url)), "index.html"), "utf8"));
  document.body.innerHTML = entry.getElementById("root")?.outerHTML ?? "";
  expect(document.querySelector("#root > .boot-placeholder")).not.toBeNull();

  await import("./main");

  expect(await screen.findByRole("heading", { name: "Login/Signup" })).toBeDefined();
  expect(document.querySelector(".boot-placeholder")).toBeNull();
  expect(screen.getByAltText("Tavelo").getAttribute("src")).toBe("/images/tavelo-logo.png");
});
