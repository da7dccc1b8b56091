// @vitest-environment node
import { readFileSync } from "node:fs";
import { describeEntryPage } from "./tooling/describe-entry-page";

describeEntryPage("as written", () => readFileSync(new URL("./index.html", import.meta.url), "utf8"));
