/** Signs a page in through the sign-in screen with the code the server texted, as a person would. */
import { eventually } from "./browser.mjs";

/** `phone`: { typed: the national digits, full: the number with its country code }. */
export async function signIn(stack, page, phone) {
  await page.goto(stack.url);
  await page.getByLabel("Phone Number").pressSequentially(phone.typed);
  await page.getByRole("button", { name: "Continue" }).click();
  const first = page.getByLabel("Digit 1");
  await eventually(() => first.evaluate((box) => box === document.activeElement), "the first code box has the focus");
  await page.keyboard.type(await stack.nextCodeSentTo(phone.full));
  await page.locator("main[data-view]").waitFor();
}
