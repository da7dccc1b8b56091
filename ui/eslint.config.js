// Lints the TypeScript of ui/ and the scripts of e2e/, whose own config takes these rules over.
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import { defineConfig, globalIgnores } from "eslint/config";
import globals from "globals";
import tseslint from "typescript-eslint";

/** Functions handed to a page (Playwright's evaluate) run in the browser, so e2e/ knows its globals too. */
export const browserGlobals = globals.browser;

export default defineConfig(
  globalIgnores(["**/node_modules/", "**/dist/"]),
  {
    files: ["**/*.{ts,tsx,js,mjs}"],
    extends: [js.configs.recommended],
  },
  {
    // Type-aware rules for the interface's code and tests, in the two projects that type them.
    files: ["**/*.{ts,tsx}"],
    extends: [tseslint.configs.recommendedTypeChecked, reactHooks.configs.flat.recommended],
    languageOptions: {
      globals: globals.browser,
      parserOptions: {
        project: ["./tsconfig.json", "./tsconfig.node.json"],
        tsconfigRootDir: import.meta.dirname,
      },
    },
    rules: {
      // A leading underscore marks a parameter that a signature needs and the body does not.
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
    },
  },
  {
    // Build scripts and configuration files run in Node.
    files: ["**/*.{js,mjs}"],
    languageOptions: { globals: globals.node },
  },
);
