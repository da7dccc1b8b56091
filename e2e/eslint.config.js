// The interface's lint rules apply to the browser tests too; their page scripts run in the browser.
import interfaceRules, { browserGlobals } from "../ui/eslint.config.js";

export default [...interfaceRules, { files: ["**/*.mjs"], languageOptions: { globals: browserGlobals } }];
